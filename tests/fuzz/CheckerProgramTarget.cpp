// Surface 12: the whole checker as its program builds it. The static objects
// of scmchecker (or, built as checker_program_legacy, of scmchecker-legacy) in
// their building order over the in-memory platform: the fourteen queues, the
// host's storage behind the runtime file storage, the controller's copy of the
// key-medium identity (flash area 16; Qor variable 4 over channel 6 for the
// older build), the real persistence with its profile, commissioner, checks,
// additional-parameter catalog, inspector and session. The start-up reads the
// stored files in the program's order and fails safe where the program does;
// then messages reach every queue, with relay cycles in the build's order in
// between. A checker error is a CException, after which the program switches
// to fail-safe and keeps cycling.
//
// Promises: only Util::CException leaves the checker; after start-up a file
// and its ".chk" copy were emptied together or neither; every ".chk" the
// checker writes reads back with its own file class; no node is set to
// operational while the key medium is not acknowledged; the first download of
// an additional parameter set a node asked for carries the header the
// checker's catalog expects for it.
//
// Input:
//   u8 flags: bit 0 the controller holds no copy of the identity; bit 1 the
//             controller's UDID request fails
//   the nine stored files and the controller's copy, in the order of kFiles,
//             each a u16 length (0xFFFF: not stored at all), then the bytes
//   messages until the input ends, each
//     u8 selector: low three bits the queue of kSources (7: none, the
//                  message is skipped); bit 3 a relay cycle runs first; bit 6 the bytes as
//                  they stand on the queue (else given plain: a firmware-side
//                  message is complemented, as the firmware puts it); bit 7
//                  recompute a frame's CRCs (in the SCM-UDID coding of the seeds)
//     the message (u16 length, bytes; cut to the queue's longest message).
#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "CDefaultMessaging.h"
#include "CDefaultPersistence.h"
#include "CDefaultSession.h"
#include "CException.h"
#include "CRuntimeFileStorage.h"
#include "Check/CCheckingAdditionalParameterInspector.h"
#include "Check/CCheckingFirmwareInspector.h"
#include "Check/CCheckingParameterInspector.h"
#include "Check/CCheckingUdidInspector.h"
#include "Check/CPersistentAdditionalParameterCatalog.h"
#include "Check/CPersistentFirmwareChecker.h"
#include "Check/CPersistentParameterChecker.h"
#include "Check/CPersistentUdidChecker.h"
#include "CheckerTestDomain.h"
#include "ConversationFrames.h"
#include "FuzzFrames.h"
#include "FuzzTarget.h"
#include "MessageBuilder.h"
#include "PersistenceDomain.h"
#include "ScmGenBuild.h"
#include "ScmProfile.h"
#include "ScmQueueNames.h"
#include "ScmSystemCalls.h"
#include "rtp_mem_control.h"
#if SCM_PROFILE_LEGACY
#include "CChannelQorVariableStorage.h"
#include "CLegacyInspector.h"
#include "CManualAcknowledgementPolicy.h"
#include "CQorVariableCorvaneCopySource.h"
#include "Hmi/CLegacyCommandDecoder.h"
#include "Hmi/CLegacyResponseDecoder.h"
#include "QorController.h"
#else
#include "CDefaultCommissioner.h"
#include "CDefaultInspector.h"
#endif

namespace ScmFuzz {

namespace {

using Main::CDefaultPersistence;
using Main::CDefaultSession;

constexpr u16 kSdn = 7;                  ///< the checker's domain
constexpr u8 kNoControllerCopy = 0x01;   ///< flags: the controller holds no copy
constexpr u8 kNoQorUdid = 0x02;          ///< flags: the controller's UDID request fails
constexpr u16 kAbsent = 0xFFFF;          ///< file length: not stored
constexpr u8 kQueueMask = 0x07;          ///< selector: the queue
constexpr u8 kCycleFirst = 0x08;         ///< selector: a relay cycle first
constexpr u8 kRaw = 0x40;                ///< selector: bytes as they stand
constexpr u8 kSeal = 0x80;               ///< selector: recompute a frame's CRCs
constexpr int kFinalCycles = 3;          ///< cycles after the last message
constexpr int kQueueCapacity = 64;       ///< messages each queue holds
constexpr std::size_t kMessagesMax = 48; ///< messages one input puts on one queue
constexpr bool kOlder = SCM_kLegacy;     ///< the older checker

/// The stored files in input order; the controller's copy last.
constexpr std::array<const char*, 9> kFiles = {
    CDefaultPersistence::ms_CorvaneUidName,   CDefaultPersistence::ms_CorvaneUidChkName,
    CDefaultPersistence::ms_CorvaneDatName,   CDefaultPersistence::ms_CorvaneDatChkName,
    CDefaultPersistence::ms_KelParaSafName,   CDefaultPersistence::ms_AutoCnfBinName,
    CDefaultPersistence::ms_ParData1BinName,  CDefaultPersistence::ms_FwRevCnfBinName,
    CDefaultPersistence::ms_FwRevCnfBinChkName};
/// Each file with its copy.
constexpr std::array<std::pair<const char*, const char*>, 3> kPairs = {{
    {CDefaultPersistence::ms_CorvaneUidName, CDefaultPersistence::ms_CorvaneUidChkName},
    {CDefaultPersistence::ms_CorvaneDatName, CDefaultPersistence::ms_CorvaneDatChkName},
    {CDefaultPersistence::ms_FwRevCnfBinName, CDefaultPersistence::ms_FwRevCnfBinChkName},
}};

/// The controller the files were installed for: its UDID and the CPU id the host serves.
constexpr std::array<u8, 6> kQorUdid = {0x02, 0x5C, 0x3E, 0x10, 0x20, 0x30};
constexpr u32 kCpuProductCode = 0x00012345;
constexpr u32 kCpuSerialNumber = 0x00C0FFEE;
/// The SCM's own SADR and UDID in the conversation of the seeds.
constexpr u16 kScmSadr = 1;
constexpr std::array<u8, 6> kScmUdid = {0x02, 0x5C, 0x3E, 0x77, 0x66, 0x55};

/// One source queue: its name builders, its longest message, whether the firmware side writes it.
struct Source {
  char* (*from)(u16, char*);  ///< the queue the checker reads
  char* (*to)(u16, char*);    ///< the queue it relays to
  std::size_t max;            ///< longest message on the queue
  bool fromScm;               ///< written by the firmware (complemented)
};
constexpr std::array<Source, 7> kSources = {{
    {ScmGetUnlockRequestQueueFromRuntimeName, ScmGetUnlockRequestQueueToScmName,
     CDefaultSession::ms_UnlockMessageLengthMax, false},
    {ScmGetUnlockResponseQueueFromScmName, ScmGetUnlockResponseQueueToRuntimeName,
     CDefaultSession::ms_UnlockMessageLengthMax, true},
    {ScmGetFrameQueueFromRuntimeName, ScmGetFrameQueueToScmName, CDefaultSession::ms_FrameLengthMax, false},
    {ScmGetEventQueueFromScmName, ScmGetEventQueueToRuntimeName, CDefaultSession::ms_EventLengthMax, true},
    {ScmGetFrameQueueFromScmName, ScmGetFrameQueueToRuntimeName, CDefaultSession::ms_FrameLengthMax, true},
    {ScmGetCommandQueueFromRuntimeName, ScmGetCommandQueueToScmName, CDefaultSession::ms_CommandLengthMax, false},
    {ScmGetResponseQueueFromScmName, ScmGetResponseQueueToRuntimeName, CDefaultSession::ms_ResponseLengthMax, true},
}};
constexpr std::size_t kReceivedFrames = 2;  ///< index of the received frames in kSources
constexpr std::size_t kSentFrames = 4;      ///< index of the sent frames in kSources

std::string QueueName(char* (*builder)(u16, char*)) {
  char name[SCM_QUEUE_NAME_SIZE] = {};
  return builder(kSdn, name);
}

// ---- the host: storage, controller, counter ----

/// An open storage handle: the file and, for reading, the position; a write replaces the file at its close.
struct OpenFile {
  std::string name;         ///< file
  bool write = false;       ///< opened for writing
  std::size_t pos = 0;      ///< read position
  Bytes written;            ///< what a write handle collected
};

/// What the host holds and what the checker did to its storage.
struct Host {
  std::map<std::string, Bytes> files;              ///< stored files
  std::map<int, OpenFile> open;                    ///< open handles
  int nextHandle = 1;                              ///< next handle
  std::optional<Bytes> controllerCopy;             ///< flash area 16 / Qor variable 4
  bool qorUdidFails = false;                       ///< the UDID request fails
  std::set<std::string> emptied;                   ///< files written empty
  std::vector<std::pair<std::string, Bytes>> chkWrites;  ///< every non-empty write of a ".chk" file
#if SCM_PROFILE_LEGACY
  ScmSim::QorController qor;                       ///< the controller behind channel 6
#endif
};
Host* g_Host = nullptr;

bool IsChk(const std::string& name) { return name.size() > 4 && name.compare(name.size() - 4, 4, ".chk") == 0; }

_Vx_usr_arg_t ServeStorage(Host& host, const _Vx_usr_arg_t w[8], int number) {
  if (number == SCM_SC_OPEN_STORAGE) {
    const std::string name = reinterpret_cast<const char*>(w[1]);
    const bool write = static_cast<char>(w[2]) == 'w';
    if (!write && host.files.count(name) == 0) {
      errno = SCM_STORAGE_MISSING_ERRNO;
      return -1;
    }
    host.open[host.nextHandle] = OpenFile{name, write, 0, {}};
    *reinterpret_cast<u32*>(w[3]) = static_cast<u32>(host.nextHandle++);
    return 0;
  }
  const auto it = host.open.find(static_cast<int>(w[0]));
  if (it == host.open.end()) {
    errno = SCM_ERRNO_HOST_CALL;
    return -1;
  }
  OpenFile& f = it->second;
  const Bytes& data = host.files[f.name];
  switch (number) {
    case SCM_SC_CLOSE_STORAGE:
      if (f.write) {
        if (f.written.empty()) host.emptied.insert(f.name);
        if (!f.written.empty() && IsChk(f.name)) host.chkWrites.emplace_back(f.name, f.written);
        host.files[f.name] = f.written;
      }
      host.open.erase(it);
      return 0;
    case SCM_SC_GET_STORAGE_LENGTH:
      *reinterpret_cast<u32*>(w[1]) = static_cast<u32>(f.write ? f.written.size() : data.size());
      return 0;
    case SCM_SC_READ_STORAGE: {
      const std::size_t count = f.write ? 0 : std::min<std::size_t>(static_cast<std::size_t>(w[1]), data.size() - f.pos);
      if (count != 0) std::memcpy(reinterpret_cast<void*>(w[2]), data.data() + f.pos, count);
      f.pos += count;
      *reinterpret_cast<u32*>(w[3]) = static_cast<u32>(count);
      return 0;
    }
    default: {  // SCM_SC_WRITE_STORAGE
      const auto* src = reinterpret_cast<const u8*>(w[2]);
      f.written.insert(f.written.end(), src, src + w[1]);
      *reinterpret_cast<u32*>(w[3]) = static_cast<u32>(w[1]);
      return 0;
    }
  }
}

_Vx_usr_arg_t Serve(const _Vx_usr_arg_t w[8], int number) {
  Host& host = *g_Host;
  switch (number) {
    case SCM_SC_GET_USEC_COUNTER:
      *reinterpret_cast<u32*>(w[0]) = 1000;
      *reinterpret_cast<u32*>(w[1]) = 0;
      return 0;
    case SCM_SC_GET_CPU_PRODUCT_CODE:
      *reinterpret_cast<u32*>(w[0]) = kCpuProductCode;
      return 0;
    case SCM_SC_GET_CPU_SERIAL_NUMBER:
      *reinterpret_cast<u32*>(w[0]) = kCpuSerialNumber;
      return 0;
    case SCM_SC_REQUEST_QOR_UDID:
      if (host.qorUdidFails) {
        errno = SCM_ERRNO_HOST_CALL;
        return -1;
      }
      std::memcpy(reinterpret_cast<void*>(w[1]), kQorUdid.data(), kQorUdid.size());
      return 0;
    case SCM_SC_OPEN_STORAGE:
    case SCM_SC_CLOSE_STORAGE:
    case SCM_SC_GET_STORAGE_LENGTH:
    case SCM_SC_READ_STORAGE:
    case SCM_SC_WRITE_STORAGE:
      return ServeStorage(host, w, number);
#if SCM_PROFILE_LEGACY
    case SCM_SC_GET_QOR_FAIL_SAFE_STATE:
      *reinterpret_cast<u8*>(w[1]) = 0;
      return 0;
    case SCM_SC_OPEN_CHANNEL: {
      const int32_t handle = w[1] == ScmSim::QorController::kChannel
                                 ? host.qor.Open(static_cast<uint32_t>(w[2]), static_cast<uint32_t>(w[3]))
                                 : -1;
      if (handle < 0) {
        errno = SCM_ERRNO_HOST_CALL;
        return -1;
      }
      *reinterpret_cast<u32*>(w[4]) = static_cast<u32>(handle);
      return 0;
    }
    case SCM_SC_CLOSE_CHANNEL:
      if (!host.qor.Close(static_cast<int32_t>(w[0]))) {
        errno = SCM_ERRNO_HOST_CALL;
        return -1;
      }
      return 0;
    case SCM_SC_SEND_CHANNEL: {
      const auto* src = reinterpret_cast<const u8*>(w[2]);
      const int32_t sent = host.qor.Send(static_cast<int32_t>(w[0]), Bytes(src, src + w[1]));
      if (sent < 0) {
        errno = SCM_ERRNO_HOST_CALL;
        return -1;
      }
      *reinterpret_cast<u32*>(w[3]) = static_cast<u32>(sent);
      return 0;
    }
    case SCM_SC_RECEIVE_CHANNEL: {
      Bytes reply;
      const int32_t count = host.qor.Receive(static_cast<int32_t>(w[0]), static_cast<uint32_t>(w[1]), reply);
      if (count < 0) {
        errno = SCM_ERRNO_HOST_CALL;
        return -1;
      }
      if (!reply.empty()) std::memcpy(reinterpret_cast<void*>(w[2]), reply.data(), reply.size());
      *reinterpret_cast<u32*>(w[3]) = static_cast<u32>(count);
      return 0;
    }
#else
    case SCM_SC_READ_QOR_FLASH_FILE: {
      if (!host.controllerCopy) {
        errno = SCM_ERRNO_HOST_CALL;
        return -1;
      }
      const std::size_t n = std::min(host.controllerCopy->size(), static_cast<std::size_t>(w[3]));
      if (n != 0) std::memcpy(reinterpret_cast<void*>(w[4]), host.controllerCopy->data(), n);
      *reinterpret_cast<u32*>(w[5]) = static_cast<u32>(n);
      return 0;
    }
#endif
    case SCM_SC_LOCK_RESET:
    case SCM_SC_UNLOCK_RESET:
    case SCM_SC_RESET:
    case SCM_SC_RESET_PLC:
      return 0;
    default:
      errno = SCM_ERRNO_HOST_CALL;
      return -1;
  }
}

// ---- the checker's objects, in the program's building order ----

#if SCM_PROFILE_LEGACY
struct Checker {
  Main::CDefaultMessaging messaging;
  Main::CRuntimeFileStorage fileStorage;
  Main::CChannelQorVariableStorage qorVariableStorage;
  Main::CQorVariableCorvaneCopySource corvaneCopySource{qorVariableStorage};
  CDefaultPersistence persistence{fileStorage, corvaneCopySource, Main::ms_LegacyPersistenceProfile};
  Check::CManualAcknowledgementPolicy acknowledgementPolicy;
  Check::CPersistentUdidChecker udidChecker{persistence.GetRequiredSafetyAddressReader(),
                                            persistence.GetAcknowledgedInvertedUdidReader(),
                                            persistence.GetAcknowledgedInvertedUdidWriter(), persistence};
  Check::CCheckingUdidInspector udidInspector{udidChecker, acknowledgementPolicy};
  Check::CPersistentFirmwareChecker firmwareChecker{persistence.GetRequiredInvertedFirmwareVersionReader(),
                                                    persistence.GetAcknowledgedInvertedMinorRevisionReader(),
                                                    persistence.GetAcknowledgedInvertedMinorRevisionWriter(),
                                                    persistence};
  Check::CCheckingFirmwareInspector firmwareInspector{firmwareChecker, acknowledgementPolicy};
  Check::CPersistentParameterChecker parameterChecker{persistence.GetRequiredInvertedParameterChecksumReader()};
  Check::CCheckingParameterInspector parameterInspector{parameterChecker};
  Check::CPersistentAdditionalParameterCatalog additionalParameterCatalog{
      persistence.GetRequiredInvertedAdditionalParameterHeaderReader()};
  Check::CCheckingAdditionalParameterInspector additionalParameterInspector{additionalParameterCatalog};
  Main::CLegacyInspector inspector{persistence,       persistence,         udidInspector,
                                   firmwareInspector, parameterInspector, additionalParameterInspector,
                                   persistence};
  Hmi::CLegacyCommandDecoder commandDecoder;
  Hmi::CLegacyResponseDecoder responseDecoder;
  CDefaultSession session{messaging, inspector, commandDecoder, responseDecoder, nullptr};

  /// The older build's relay cycle: events last.
  void RelayOneCycle() {
    session.HandleAllUnlockRequests();
    session.HandleAllUnlockResponses();
    session.HandleAllReceivedFrames();
    SentFrames();
    session.HandleAllCommands();
    session.HandleAllResponses();
    session.HandleAllEvents();
  }
  std::function<void()> SentFrames;  ///< the sent frames with the oracles around them
};
#else
struct Checker {
  Main::CDefaultMessaging messaging;
  Main::CRuntimeFileStorage fileStorage;
  CDefaultPersistence persistence{fileStorage, Main::GetFlashCorvaneCopySource(), Main::ms_CurrentPersistenceProfile};
  Main::CDefaultCommissioner commissioner{persistence, persistence.GetInvertedCommissioningFlagReader()};
  Check::CPersistentUdidChecker udidChecker{persistence.GetRequiredSafetyAddressReader(),
                                            persistence.GetAcknowledgedInvertedUdidReader(),
                                            persistence.GetAcknowledgedInvertedUdidWriter(), persistence};
  Check::CCheckingUdidInspector udidInspector{udidChecker, commissioner};
  Check::CPersistentFirmwareChecker firmwareChecker{persistence.GetRequiredInvertedFirmwareVersionReader(),
                                                    persistence.GetAcknowledgedInvertedMinorRevisionReader(),
                                                    persistence.GetAcknowledgedInvertedMinorRevisionWriter(),
                                                    persistence};
  Check::CCheckingFirmwareInspector firmwareInspector{firmwareChecker, commissioner};
  Check::CPersistentParameterChecker parameterChecker{persistence.GetRequiredInvertedParameterChecksumReader()};
  Check::CCheckingParameterInspector parameterInspector{parameterChecker};
  Check::CPersistentAdditionalParameterCatalog additionalParameterCatalog{
      persistence.GetRequiredInvertedAdditionalParameterHeaderReader()};
  Check::CCheckingAdditionalParameterInspector additionalParameterInspector{additionalParameterCatalog};
  Main::CDefaultInspector inspector{persistence,       commissioner,       persistence,
                                    udidInspector,     firmwareInspector, parameterInspector,
                                    additionalParameterInspector, persistence};
  CDefaultSession session{messaging, inspector};

  /// The current build's relay cycle: what goes to the firmware, its cycle, what comes back.
  void RelayOneCycle() {
    session.HandleAllUnlockRequests();
    session.HandleAllUnlockResponses();
    session.HandleAllReceivedFrames();
    session.HandleAllEvents();
    SentFrames();
    session.HandleAllCommands();
    session.HandleAllResponses();
  }
  std::function<void()> SentFrames;  ///< the sent frames with the oracles around them
};
#endif

/// Runs a step of the checker; a CException fails safe as the program does, anything else is a finding.
template <typename F>
void Guarded(Checker& checker, const char* what, F&& step) {
  try {
    step();
  } catch (const Util::CException&) {
    checker.session.SwitchToFailSafe();
  } catch (const FindingError&) {
    throw;
  } catch (const std::exception& e) {
    Finding(std::string(what) + ": escaped " + e.what());
  }
}

/// The start-up over the stored files, in the program's order: the files and the checks read
/// (a failure fails safe), then the initial copy of the identity (a failure fails safe).
void StartUp(Checker& checker) {
  bool filesSound = false;
  try {
    filesSound = checker.persistence.TryInitialize();
    checker.udidChecker.Initialize();
    checker.firmwareChecker.Initialize();
    checker.parameterChecker.Initialize();
    checker.additionalParameterCatalog.Initialize();
  } catch (const Util::CException&) {
    filesSound = false;
  } catch (const std::exception& e) {
    Finding(std::string("start-up: escaped ") + e.what());
  }
  if (!filesSound) checker.session.SwitchToFailSafe();
  Guarded(checker, "initial copy", [&checker] { checker.persistence.SynchronizeInitialSignatures(); });
}

/// Every ".chk" the checker wrote reads back with its own file class.
void RequireChkWritesReadBack(const Host& host) {
  static std::array<u8, CDefaultPersistence::ms_CorvaneDatCapacity> s_Buffer;
  const u16 flags = kOlder ? Main::ms_LegacyPersistenceProfile.m_FwRevCnfFlagSet
                           : Main::ms_CurrentPersistenceProfile.m_FwRevCnfFlagSet;
  for (const auto& [name, bytes] : host.chkWrites) {
    const u32 length = static_cast<u32>(bytes.size());
    Require(length <= s_Buffer.size(), name + " written with " + std::to_string(length) + " bytes");
    std::memcpy(s_Buffer.data(), bytes.data(), length);
    try {
      if (name == CDefaultPersistence::ms_CorvaneUidChkName) {
        Param::CCorvaneUidChk file(CDefaultPersistence::ms_CorvaneUidCapacity, s_Buffer.data());
        file.ReadContent(length);
      } else if (name == CDefaultPersistence::ms_CorvaneDatChkName) {
        Param::CCorvaneDatChk file(CDefaultPersistence::ms_CorvaneDatCapacity, s_Buffer.data());
        file.ReadContent(length);
      } else if (name == CDefaultPersistence::ms_FwRevCnfBinChkName) {
        Param::CFwRevCnfBinChk file(CDefaultPersistence::ms_FwRevCnfBinCapacity, s_Buffer.data(), flags);
        file.ReadContent(length);
      } else {
        Finding("the checker wrote an unknown copy " + name);
      }
    } catch (const Util::CException& e) {
      Finding(name + " as the checker wrote it does not read back: 0x" + std::to_string(e.GetCode()) + " (" +
              std::to_string(e.GetInformation0()) + ", " + std::to_string(e.GetInformation1()) + ")");
    }
  }
}

// ---- what the relayed frames may be ----

/// ONE of a frame in queue form: ID, ADR and the payload; none when the frame is shorter than ONE says.
struct One {
  u8 id = 0;      ///< frame id
  u16 adr = 0;    ///< ADR
  Bytes payload;  ///< LE bytes
};
std::optional<One> ReadOne(const Bytes& frame) {
  namespace Offsets = TestFrames::Offsets;
  if (frame.size() < Offsets::OnePayload) return std::nullopt;
  const std::size_t le = frame[Offsets::OneLe];
  if (frame.size() < Offsets::OnePayload + le) return std::nullopt;
  One one;
  one.id = static_cast<u8>(frame[Offsets::OneIdAdrHigh] >> 2);
  one.adr = static_cast<u16>(frame[Offsets::OneAdrLow] | ((frame[Offsets::OneIdAdrHigh] & 0x03u) << 8));
  const auto payload = frame.begin() + Offsets::OnePayload;
  one.payload.assign(payload, payload + static_cast<std::ptrdiff_t>(le));
  return one;
}

constexpr u8 kSnFailService = 0x07;           ///< SNMT service response: SN fail
constexpr u8 kNeedsAdditionalParameters = 5;  ///< its error group: the node asks for its additional sets
constexpr u16 kAdditionalObject = 0x101A;     ///< the object an additional set is downloaded to
constexpr std::size_t kHeaderLength = 16;     ///< bytes of an additional set's header

/// What the relayed frames showed so far.
struct Conversation {
  std::map<u16, bool> asked;     ///< SADR: asked for its sets and not yet served
  std::set<u16> askedBefore;     ///< SADRs that asked at least once before
  bool followed = true;          ///< false once a frame came that the model does not follow
};

/// A frame that changes what a node asked for in ways not followed here: an assignment
/// (either way) or a failure report the SCM sends.
void NoteUnfollowed(Conversation& conversation, const Bytes& plain, bool sent) {
  const std::optional<One> one = ReadOne(plain);
  if (!one) return;
  if (one->id == TestFrames::Ids::AssignSadr) conversation.asked.clear();
  if (sent && one->id == TestFrames::Ids::SnmtServiceResponse) conversation.followed = false;
}

/// A relayed received frame: a node of this domain asking for its additional sets.
void NoteReceived(Conversation& conversation, const Bytes& plain) {
  NoteUnfollowed(conversation, plain, false);
  const TestFrames::ParsedFrame f = TestFrames::ParseFrame(plain);
  if (!f.ok || f.sdn != kSdn || f.adr == 0 || f.tadr == 0 || f.id != TestFrames::Ids::SnmtServiceResponse ||
      f.payload.size() < 2 || f.payload[0] != kSnFailService || f.payload[1] != kNeedsAdditionalParameters) {
    return;
  }
  // Only a node's first request is followed: a later one may find a transfer still running.
  if (conversation.askedBefore.insert(f.tadr).second) conversation.asked[f.tadr] = true;
}

/// A relayed sent frame: the first download of an additional set a node asked for carries the
/// expected header; an assignment ends what the node asked for.
void NoteSent(Conversation& conversation, const Checker& checker, const Bytes& plain) {
  NoteUnfollowed(conversation, plain, true);
  const std::optional<One> one = ReadOne(plain);
  if (!one || !conversation.followed) return;
  if (one->id != TestFrames::Ids::SsdoRequest && one->id != TestFrames::Ids::SlimSsdoRequest) return;
  const Bytes& p = one->payload;
  if (p.size() < 4 || p[1] != static_cast<u8>(kAdditionalObject) || p[2] != (kAdditionalObject >> 8) || p[3] != 0) {
    return;
  }
  std::size_t data = 0;
  if (p[0] == 0x21) {
    data = 4;  // expedited: the set from byte 4
  } else if (p[0] == 0x29 || p[0] == 0x2B) {
    data = 8;  // segmented: the total length first
  } else {
    return;
  }
  const auto asked = conversation.asked.find(one->adr);
  if (asked == conversation.asked.end() || !asked->second) return;
  asked->second = false;
  if (p.size() < data + kHeaderLength) return;
  const u16 sadr = one->adr;
  const u8 number = p[data];
  const u8* expected = nullptr;
  try {
    if (checker.additionalParameterCatalog.HasAdditionalParameter(sadr, number)) {
      expected = checker.additionalParameterCatalog.GetInvertedAdditionalParameterHeader(sadr, number);
    }
  } catch (const Util::CException&) {
    expected = nullptr;
  }
  Require(expected != nullptr, "download of additional set " + std::to_string(number) + " to SADR " +
                                   std::to_string(sadr) + " relayed, the catalog expects none");
  for (std::size_t i = 0; i < kHeaderLength; ++i) {
    Require(static_cast<u8>(~expected[i]) == p[data + i],
            "download to SADR " + std::to_string(sadr) + " relayed with another header than expected (byte " +
                std::to_string(i) + ")");
  }
}

Bytes Complemented(Bytes bytes) {
  for (u8& b : bytes) b = static_cast<u8>(~b);
  return bytes;
}

/// Takes the messages waiting on a queue the checker writes, as they stand.
std::vector<Bytes> Drain(char* (*builder)(u16, char*)) {
  const std::string name = QueueName(builder);
  std::vector<Bytes> out = ScmMemQueueContents(name.c_str());
  ScmMemQueueClear(name.c_str());
  return out;
}

// ---- seeds ----

Bytes Message(u8 selector, const Bytes& message) {
  Bytes m = {selector};
  AppendField(m, message);
  return m;
}

void AppendFile(Bytes& out, const std::optional<Bytes>& file) {
  if (!file) {
    out.push_back(0xFF);
    out.push_back(0xFF);
    return;
  }
  Require(file->size() < kAbsent, "seed file too long");
  AppendField(out, *file);
}

/// The installed domain's files and the controller's copy, each changeable.
struct Installed {
  std::array<std::optional<Bytes>, kFiles.size() + 1> files;  ///< kFiles, then the copy
};

Installed InstalledDomain() {
  ScmGen::Domain domain = PersistenceTest::InstalledDomain();
  // The older release reads no "pardata1.bin": its node list carries the additional sets.
  if (kOlder) {
    for (ScmGen::AdditionalSet& set : domain.sets) set.inNodeList = true;
  }
  const std::map<std::string, Bytes> files = PersistenceTest::InstalledFiles(domain);
  Installed installed;
  for (std::size_t i = 0; i < kFiles.size(); ++i) {
    const auto it = files.find(kFiles[i]);
    if (it != files.end()) installed.files[i] = it->second;
  }
  installed.files[kFiles.size()] = files.at(CDefaultPersistence::ms_CorvaneUidName);
  return installed;
}

Bytes Head(u8 flags, const Installed& installed) {
  Bytes out = {flags};
  for (const std::optional<Bytes>& f : installed.files) AppendFile(out, f);
  return out;
}

/// Two nodes of the installed domain met: the SCM's UDID assigned; SADR 2 assigned, identified,
/// its checksum read and set to operational; SADR 5 asking for its additional sets and getting the
/// first (segmented, its header in the initiate), with one header byte changed when given.
Bytes TwoNodes(bool cycles, std::optional<std::size_t> changed = std::nullopt) {
  using InspectFrames = ScmTest::ConversationFrames;
  const InspectFrames frames(kSdn, kScmSadr, kScmUdid);
  const u8 cycle = cycles ? kCycleFirst : 0;
  Bytes out;
  auto add = [&out](u8 selector, const TestFrames::FrameSpec& f) {
    const Bytes m = Message(selector, TestFrames::BuildFrame(f));
    out.insert(out.end(), m.begin(), m.end());
  };
  // Sealed, so that a changed byte keeps the frame's CRCs right.
  auto sent = [&add, cycle](const TestFrames::FrameSpec& f) { add(static_cast<u8>(kSentFrames | cycle | kSeal), f); };
  auto received = [&add, cycle](const TestFrames::FrameSpec& f) {
    add(static_cast<u8>(kReceivedFrames | cycle | kSeal), f);
  };
  sent(frames.AssignScmUdid());
  // SADR 2 as the installed domain describes it.
  const TestFrames::Udid udid2 = {0x02, 0x5C, 0x3E, 0xA0, 0x00, 0x02};
  sent(frames.AssignSadr(2, udid2));
  received(frames.SadrAssigned(2, udid2));
  received(frames.UploadExpedited(2, 0x1018, 1, InspectFrames::U32(0x0025C3E0), 100));
  received(frames.UploadExpedited(2, 0x1018, 2, InspectFrames::U32(0x1000), 101));
  received(frames.UploadExpedited(2, 0x1018, 3, InspectFrames::U32(0x00020103), 102));
  received(frames.UploadExpedited(2, 0x1018, 6, Bytes(4, 0xA0), 103));
  sent(frames.SetToOp(2));
  // SADR 5 and the set the domain installs for it: number 1, 24 bytes of 0x11, timestamp 7.
  const TestFrames::Udid udid5 = {0x02, 0x5C, 0x3E, 0xA0, 0x00, 0x05};
  sent(frames.AssignSadr(5, udid5));
  received(frames.SadrAssigned(5, udid5));
  received(frames.SnFail(5, kNeedsAdditionalParameters, 1));
  Bytes entry = ScmGen::ParData1Entry(1, 5, Bytes(24, 0x11), 7);
  if (changed) entry[*changed] ^= 0x01;
  sent(frames.DownloadInitiateSegmented(5, kAdditionalObject, 0, static_cast<u32>(entry.size()),
                                        Bytes(entry.begin(), entry.begin() + 20), 10));
  return out;
}

}  // namespace

std::vector<Bytes> Seeds() {
  const Installed installed = InstalledDomain();
  std::vector<Bytes> seeds;
  // The installed domain as it stands, quiet and in conversation.
  seeds.push_back(Head(0, installed));
  for (const bool cycles : {false, true}) {
    Bytes seed = Head(0, installed);
    const Bytes talk = TwoNodes(cycles);
    seed.insert(seed.end(), talk.begin(), talk.end());
    seeds.push_back(seed);
  }
  // The same before the key medium is acknowledged: the controller holds another identity,
  // or none, or does not give its UDID.
  Installed other = installed;
  Bytes& copy = *other.files[kFiles.size()];
  copy[copy.size() / 2] ^= 0x01;
  for (const auto& [flags, files] : {std::pair{static_cast<u8>(0), other}, std::pair{kNoControllerCopy, installed},
                                     std::pair{kNoQorUdid, installed}}) {
    Bytes seed = Head(flags, files);
    const Bytes talk = TwoNodes(true);
    seed.insert(seed.end(), talk.begin(), talk.end());
    seeds.push_back(seed);
  }
  // A header that differs in its first, a middle or its last byte.
  for (const std::size_t at : {std::size_t{0}, std::size_t{5}, std::size_t{10}, kHeaderLength - 1}) {
    Bytes seed = Head(0, installed);
    const Bytes talk = TwoNodes(true, at);
    seed.insert(seed.end(), talk.begin(), talk.end());
    seeds.push_back(seed);
  }
  // Each file and the copy missing, empty, short and with a byte changed (its CRC then wrong).
  for (std::size_t i = 0; i < installed.files.size(); ++i) {
    if (!installed.files[i]) continue;
    const Bytes& file = *installed.files[i];
    std::vector<std::optional<Bytes>> variants = {std::nullopt, Bytes{}, Bytes(file.begin(), file.begin() + file.size() / 2)};
    if (!file.empty()) {
      Bytes changed = file;
      changed[changed.size() / 2] ^= 0x01;
      variants.push_back(changed);
    }
    for (const std::optional<Bytes>& v : variants) {
      Installed changed = installed;
      changed.files[i] = v;
      seeds.push_back(Head(0, changed));
    }
  }
  // The copies of another installation: each pair disagrees.
  for (std::size_t i = 0; i < kFiles.size(); ++i) {
    if (!IsChk(kFiles[i]) || !installed.files[i] || installed.files[i]->empty()) continue;
    Installed changed = installed;
    Bytes copy = *installed.files[i];
    copy[copy.size() - 1] ^= 0xFF;
    changed.files[i] = copy;
    seeds.push_back(Head(0, changed));
  }
  return seeds;
}

void RunOne(const std::uint8_t* data, std::size_t size) {
  ScmMemReset();
  SetCheckerTestDomain(kSdn);
  Host host;
  g_Host = &host;
  ScmMemSetSyscallHook(Serve);
  InputReader in(data, size);
  const u8 flags = in.U8();
  host.qorUdidFails = (flags & kNoQorUdid) != 0;
  for (std::size_t i = 0; i <= kFiles.size(); ++i) {
    const u16 length = in.U16();
    std::optional<Bytes> file;
    if (length != kAbsent) file = in.Take(length);
    if (i < kFiles.size()) {
      if (file) host.files[kFiles[i]] = *file;
    } else if ((flags & kNoControllerCopy) == 0) {
      host.controllerCopy = file;
    }
  }
#if SCM_PROFILE_LEGACY
  // The identity lives in Qor variable 4 of the older controller.
  if (host.controllerCopy && host.controllerCopy->size() <= ScmSim::QorController::kMaxPayload) {
    host.qor.SetVariable(4, *host.controllerCopy);
  }
#endif
  for (const Source& s : kSources) {
    ScmMemCreateQueue(QueueName(s.from).c_str(), kQueueCapacity, static_cast<int>(s.max));
    ScmMemCreateQueue(QueueName(s.to).c_str(), kQueueCapacity, static_cast<int>(s.max));
  }
  // The static objects: as big as the program's, so built once per input on the heap.
  const auto checker = std::make_unique<Checker>();
  Conversation conversation;
  checker->SentFrames = [&c = *checker, &conversation] {
    // Received frames went to the firmware before: what the nodes asked for counts from then on.
    for (const Bytes& m : Drain(kSources[kReceivedFrames].to)) NoteReceived(conversation, Complemented(m));
    const bool acknowledgedBefore = c.persistence.IsAcknowledged();
    auto check = [&c, &conversation, acknowledgedBefore] {
      const bool acknowledged = acknowledgedBefore || c.persistence.IsAcknowledged();
      for (const Bytes& m : Drain(kSources[kSentFrames].to)) {
        Require(acknowledged || !IsSetToOperational(m),
                "set-to-operational relayed before the key medium was acknowledged");
        NoteSent(conversation, c, m);
      }
    };
    try {
      c.session.HandleAllSentFrames();
    } catch (const Util::CException&) {
      check();
      throw;
    }
    check();
  };
  checker->messaging.Initialize();
  checker->session.Initialize();
  StartUp(*checker);
  // A file and its copy are emptied together, or neither is.
  for (const auto& [plain, chk] : kPairs) {
    Require(host.emptied.count(plain) == host.emptied.count(chk),
            std::string("start-up emptied ") + (host.emptied.count(plain) != 0 ? plain : chk) + " alone");
  }
  std::array<std::size_t, kSources.size()> put{};
  while (!in.AtEnd()) {
    const u8 selector = in.U8();
    Bytes message = in.Field();
    if ((selector & kCycleFirst) != 0) Guarded(*checker, "relay cycle", [&checker] { checker->RelayOneCycle(); });
    const std::size_t index = selector & kQueueMask;
    if (index >= kSources.size() || put[index] >= kMessagesMax) continue;
    const Source& source = kSources[index];
    if (message.size() > source.max) message.resize(source.max);
    if ((selector & kSeal) != 0 && (index == kReceivedFrames || index == kSentFrames)) SealFrame(message, &kScmUdid);
    if ((selector & kRaw) == 0 && source.fromScm) message = Complemented(message);
    ScmMemQueuePut(QueueName(source.from).c_str(), Buffer(message), message.size());
    ++put[index];
  }
  for (int cycle = 0; cycle < kFinalCycles; ++cycle) {
    Guarded(*checker, "relay cycle", [&checker] { checker->RelayOneCycle(); });
  }
  RequireChkWritesReadBack(host);
  g_Host = nullptr;
  ScmMemReset();
}

}  // namespace ScmFuzz
