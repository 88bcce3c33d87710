// The current and the older checker side by side under the two-sided harness:
// one table, a fresh checker per row and program, the current program's
// outcome first. Each row is a situation in which the two builds must differ.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CheckerHarness.h"
#include "MessageBuilder.h"
#include "CheckerTestSupport.h"
#include "NodeConversation.h"
#include "PersistenceDomain.h"
#include "ScmGenBuild.h"
#include "vxworks.h"

namespace {

using ScmTest::Bytes;
using ScmTest::CheckerHarness;
using ScmTest::CheckerHarnessOptions;
using ScmTest::LogRecord;

/// One of the two programs.
struct Program {
  const char* name;   ///< for messages
  std::string path;   ///< the executable
  uint32_t ident;     ///< its ident word
  uint32_t other;     ///< the other build's ident word
  bool older;         ///< the older release
};

std::vector<Program> Programs() {
  return {{"scmchecker", "", ScmTest::BuildIdentWord(), ScmTest::LegacyIdentWord(), false},
          {"scmchecker-legacy", ScmTest::LegacyCheckerPath(), ScmTest::LegacyIdentWord(), ScmTest::BuildIdentWord(),
           true}};
}

/// The options of an installed empty domain for the program: each keeps the key-medium
/// identity where its controller does (flash area 16, or Qor variable 4).
CheckerHarnessOptions OptionsFor(const Program& program) {
  CheckerHarnessOptions options;
  options.executable = program.path;
  if (program.older) {
    options.flash.reset();
    options.qorVariable4 = ScmTest::InstalledEmptyDomainVariable4();
    options.checkerGivesInitially = true;
  }
  return options;
}

/// The records as "E2C8/3 i0 i1" joined by ", ", or "no record".
std::string Records(const std::vector<LogRecord>& log) {
  if (log.empty()) return "no record";
  std::ostringstream out;
  for (size_t i = 0; i < log.size(); ++i) {
    out << (i ? ", " : "") << std::hex << std::uppercase << log[i].code << "/" << int(log[i].level) << " "
        << std::dec << log[i].information0 << " " << log[i].information1;
  }
  return out.str();
}

/// Waits (bounded) until the checker logged at least count records.
std::vector<LogRecord> WaitForRecords(CheckerHarness& harness, size_t count) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::vector<LogRecord> log = harness.CollectLog();
  while (log.size() < count && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    log = harness.CollectLog();
  }
  return log;
}

/// "fail-safe" once the frame queues are gone, else "healthy".
std::string State(CheckerHarness& harness) {
  return harness.Host().Waiting("frame-send") == -1 ? "fail-safe" : "healthy";
}

/// A started checker after the handshake and one cycle.
void StartAndRun(CheckerHarness& harness, uint32_t answer) {
  harness.Start();
  const auto ident = harness.WaitCondition1();
  ASSERT_TRUE(ident.has_value());
  harness.AnswerCondition2(answer);
  ASSERT_TRUE(harness.Cycle());
}

/// Firmware work in one cycle, then cycles until the checker relayed it.
void CycleWith(CheckerHarness& harness, const std::function<void()>& work) {
  ASSERT_TRUE(harness.Cycle(work));
  ASSERT_TRUE(harness.Cycle());
  ASSERT_TRUE(harness.Cycle());
}

std::string FiveByteEvent(const Program& program) {
  CheckerHarness harness(OptionsFor(program));
  StartAndRun(harness, program.ident);
  const Bytes event{1, 2, 3, 4, 5};
  CycleWith(harness, [&] { harness.FirmwareSend("event", event); });
  const std::vector<Bytes> host = harness.HostCollect("event");
  const bool forwarded = std::find(host.begin(), host.end(), event) != host.end();
  const ScmSim::LockState lock = harness.Host().ResetLock();
  return Records(harness.LogRecords()) + "; " + State(harness) + "; locks " + std::to_string(lock.lockCalls) + "/" +
         std::to_string(lock.unlockCalls) + (forwarded ? "; forwarded" : "; lost");
}

std::string SetupModeCommand(const Program& program) {
  CheckerHarness harness(OptionsFor(program));
  StartAndRun(harness, program.ident);
  TestFrames::CommandSpec command;
  command.code = 0x9000;
  harness.HostSend("command", TestFrames::BuildCommand(command));
  if (!harness.Cycle()) return "no cycle";
  TestFrames::StatusSpec status;
  status.storedCode = 0x9000;
  CycleWith(harness, [&] { harness.FirmwareSend("status", TestFrames::BuildStatus(status)); });
  const bool written = harness.Host().GetFile("fwrevcnf.bin.chk").has_value();
  return Records(harness.CollectLog()) + (written ? "; fwrevcnf.bin.chk written" : "; nothing written");
}

std::string ShortStatus(const Program& program) {
  CheckerHarness harness(OptionsFor(program));
  StartAndRun(harness, program.ident);
  const Bytes full = TestFrames::BuildStatus({});
  const Bytes twelve(full.begin(), full.begin() + 12);
  CycleWith(harness, [&] { harness.FirmwareSend("status", twelve); });
  const std::vector<Bytes> host = harness.HostCollect("status");
  const bool unchanged = host.size() == 1 && host[0] == twelve;
  return Records(harness.CollectLog()) + "; " + State(harness) + (unchanged ? "; forwarded unmarked" : "; changed");
}

std::string NewStatusToAFailSafeChecker(const Program& program) {
  CheckerHarness harness(OptionsFor(program));
  StartAndRun(harness, program.ident + 1);  // another word: the checker fails safe
  TestFrames::NewStatusSpec spec;
  spec.result = 1;  // a refusal: no postponed command to inspect
  const Bytes status = TestFrames::BuildNewStatus(spec);
  CycleWith(harness, [&] { harness.FirmwareSend("status", status); });
  const std::vector<Bytes> host = harness.HostCollect("status");
  if (host.size() != 1) return "not forwarded";
  return Records(harness.CollectLog()) + (host[0] == status ? "; forwarded unmarked" : "; marked");
}

std::string SemaphoresOmitted(const Program& program) {
  CheckerHarnessOptions options = OptionsFor(program);
  options.omitSemaphores = {"~frame-send", "~frame-receive"};
  CheckerHarness harness(options);
  harness.Start();
  if (!harness.Handshake()) {
    const auto code = harness.WaitExit();
    return Records(harness.CollectLog()) + "; exit " + (code ? std::to_string(*code) : "none");
  }
  if (!harness.OpenCycleSemaphores()) return "semaphores not created";
  // The checker gave both once: the firmware's first take does not wait for a cycle.
  for (int i = 0; i < 4; ++i) {
    if (!harness.Cycle()) return "no cycle";
  }
  return Records(harness.CollectLog()) + "; " + State(harness) + (harness.Running() ? "; runs" : "; ended");
}

std::string FrameReceiveDeleted(const Program& program) {
  CheckerHarness harness(OptionsFor(program));
  StartAndRun(harness, program.ident);
  if (!harness.Cycle() || !harness.TakeCycle()) return "no cycle";
  // The checker waits for the end of this cycle when the semaphore goes.
  if (!harness.WaitCheckerAtCycleEnd()) return "never waited for the end of the cycle";
  harness.DeleteFrameReceiveSemaphore();
  const std::vector<LogRecord> log = WaitForRecords(harness, 1);
  if (log.empty()) return "no record";
  return Records({log[0]});
}

std::string OtherIdentWord(const Program& program) {
  CheckerHarness harness(OptionsFor(program));
  StartAndRun(harness, program.other);
  if (!harness.Cycle()) return "no cycle";
  const std::vector<LogRecord> log = harness.CollectLog();
  return std::string(log.size() == 1 && log[0].code == 0xE203 && log[0].information1 == program.other
                         ? "E203 with the other word"
                         : Records(log)) +
         "; " + State(harness);
}

/// Where the identity is: "flash" (area 16) or "variable" (Qor variable 4); the other place
/// holds another controller's identity. The firmware then sets node 5 operational: 0xE249
/// while the key medium is not acknowledged, else the UDID check refuses the never-assigned
/// node (0xE2D8).
std::string IdentityOnlyIn(const Program& program, const std::string& where) {
  CheckerHarnessOptions options = OptionsFor(program);
  const Bytes other = ScmGen::CorvaneUidFile({{0x02, 0x5C, 0x3E, 0x77, 0x77, 0x77}, 0x000F000000000001ull});
  const Bytes identity = ScmTest::InstalledEmptyDomainVariable4();
  options.flash = where == "flash" ? identity : other;
  options.qorVariable4 = where == "variable" ? identity : other;
  const ScmTest::ConversationFrames frames(options.sdn, 1, {0x02, 0x5C, 0x3E, 0x10, 0x20, 0x31});
  ScmTest::NodeConversation c(options, frames);
  if (!c.Started()) return "not started";
  bool channelBeforeCondition1 = false;
  bool flashRead = false;
  bool condition1 = false;
  for (const ScmSim::CallRecord& r : c.Harness().Host().CallLog()) {
    condition1 = condition1 || (r.number == 0x91 && r.values[1] == 1);
    channelBeforeCondition1 = channelBeforeCondition1 || (r.number == 0x89 && !condition1);
    flashRead = flashRead || r.number == 0x94;
  }
  const std::vector<LogRecord> startLog = c.Harness().CollectLog();
  static_cast<void>(c.FirmwareSends(frames.SetToOp(5)));
  std::vector<LogRecord> log = c.Harness().CollectLog();
  log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(startLog.size()));
  const std::string setToOp = log.empty() ? "passed" : Records({log[0]}).substr(0, 4);
  return Records(startLog) + "; set-to-operational " + setToOp +
         (channelBeforeCondition1 ? "; channel 6 before condition 1" : "") + (flashRead ? "; 0x94" : "");
}

/// A frame of domain 42 from id, ADR, CT, TADR and payload; coded with the SCM UDID when asked.
Bytes DomainFrame(u8 id, u16 adr, u16 ct, u16 tadr, Bytes payload, bool coded) {
  constexpr TestFrames::Udid kScmUdid = {0x02, 0x5C, 0x3E, 0x10, 0x20, 0x31};
  return CheckerTest::DomainFrame(id, adr, 42, ct, tadr, std::move(payload),
                                  coded ? std::optional<TestFrames::Udid>(kScmUdid) : std::nullopt);
}

/// The installed domain of the persistence tests, whose node 5 has its set 1 only in
/// "pardata1.bin": the node asks for its set and the firmware downloads the set's header.
std::string SetOnlyInParData(const Program& program) {
  constexpr u16 kNode = 5;
  CheckerHarnessOptions options;
  options.storage = PersistenceTest::InstalledFiles(PersistenceTest::InstalledDomain());
  options.flash = options.storage.at("corvane.uid");
  if (program.older) options = ScmTest::LegacyCheckerOptions(options);
  Bytes header;
  for (const auto& set : PersistenceTest::InstalledDomain().sets) {
    if (set.sadr == kNode) {
      const Bytes entry = ScmGen::ParData1Entry(set.number, set.sadr, set.payload, set.timestamp);
      header.assign(entry.begin(), entry.begin() + 16);
    }
  }
  CheckerHarness harness(options);
  harness.Start();
  if (!harness.Handshake() || !harness.TakeCycle()) return "not started";
  const TestFrames::Udid scm = {0x02, 0x5C, 0x3E, 0x10, 0x20, 0x31};
  const Bytes assign = DomainFrame(TestFrames::Ids::SnmtService, 1, 0, 1,
                                   {0x0E, scm[0], scm[1], scm[2], scm[3], scm[4], scm[5]}, false);
  const Bytes snFail = DomainFrame(TestFrames::Ids::SnmtServiceResponse, 1, 0, kNode, {0x07, 5, 0}, false);
  Bytes payload = {0x21, 0x1A, 0x10, 0x00};
  payload.insert(payload.end(), header.begin(), header.end());
  const Bytes download = DomainFrame(TestFrames::Ids::SlimSsdoRequest, kNode, 11, 1, payload, true);
  auto next = [&] {
    harness.GiveCycle();
    return harness.TakeCycle();
  };
  harness.FirmwareSend("frame-receive", assign);
  if (!next() || harness.HostCollect("frame-receive").size() != 1) return "SCM UDID not assigned";
  harness.HostSend("frame-send", snFail);
  if (!next() || harness.FirmwareCollect("frame-send").size() != 1) return "no request";
  harness.FirmwareSend("frame-receive", download);
  if (!next()) return "no cycle";
  const bool passed = harness.HostCollect("frame-receive") == std::vector<Bytes>{download};
  bool opened = false;
  for (const ScmSim::CallRecord& r : harness.Host().CallLog()) {
    opened = opened || (r.number == 0x84 && r.inString == "pardata1.bin");
  }
  return Records(harness.CollectLog()) + (passed ? "; passed" : "; refused") +
         (opened ? "; pardata1.bin opened" : "; pardata1.bin never opened");
}

constexpr u16 kNode13 = 13;                                          ///< the node of the conversations below
constexpr u32 kRevision13 = 0x00020005;                              ///< its required revision
const TestFrames::Udid kUdid13 = {0x02, 0x5C, 0x3E, 0xA0, 0x00, 0x13};  ///< its acknowledged UDID
const Bytes kChecksum13 = {0xC1, 0xC2, 0xC3, 0xC4};                  ///< its parameter checksum
const ScmTest::ConversationFrames kFrames42(42, 1, {0x02, 0x5C, 0x3E, 0x10, 0x20, 0x31});  ///< domain 42's frames

/// Domain 42 with node 13 alone, its UDID and minor revision acknowledged.
ScmGen::Domain Node13Domain() {
  ScmGen::Domain d;
  d.sdn = 42;
  ScmGen::Node n;
  n.sadr = kNode13;
  n.udid = kUdid13;
  n.vendorId = 0x0025C3E0;
  n.productCode = 0x1013;
  n.revision = kRevision13;
  n.checksum = kChecksum13;
  n.parameterSet = ScmTest::ConversationFrames::Record(0x1018, 6, kChecksum13);
  d.nodes.push_back(n);
  d.fwRevCnf = ScmGen::FwRevCnf{};
  d.fwRevCnf->entries = {{kNode13, static_cast<u16>(kRevision13 & 0xFFFF)}};
  d.fwRevCnf->qorUdid = ScmSim::HostConfig{}.qorUdid;
  return d;
}

/// Node 13 assigned, answering with udid, its identity with revision and its checksum.
bool Node13Answers(ScmTest::NodeConversation& c, const TestFrames::Udid& udid, u32 revision) {
  using Conv = ScmTest::ConversationFrames;
  return c.FirmwareSends(kFrames42.AssignSadr(kNode13, kUdid13)) &&
         c.NodeAnswers(kFrames42.SadrAssigned(kNode13, udid)) &&
         c.NodeAnswers(kFrames42.UploadExpedited(kNode13, 0x1018, 1, Conv::U32(0x0025C3E0), 20)) &&
         c.NodeAnswers(kFrames42.UploadExpedited(kNode13, 0x1018, 2, Conv::U32(0x1013), 21)) &&
         c.NodeAnswers(kFrames42.UploadExpedited(kNode13, 0x1018, 3, Conv::U32(revision), 22)) &&
         c.NodeAnswers(kFrames42.UploadExpedited(kNode13, 0x1018, 6, kChecksum13, 23));
}

/// Node 13's list allows automatic firmware acknowledgement (0x210B/2 = 1); the node answers
/// with a minor revision never acknowledged; the firmware reports the firmware acknowledged
/// (level-1 event 0x6200C095, information0 9) and sets the node operational.
std::string AutomaticFirmwareAcknowledgement(const Program& program) {
  ScmGen::Domain d = Node13Domain();
  d.scm.commissioning = std::array<uint32_t, 3>{0, 1, 0};
  CheckerHarnessOptions options = ScmTest::InstalledDomainOptions(d);
  if (program.older) options = ScmTest::LegacyCheckerOptions(options);
  ScmTest::NodeConversation c(options, kFrames42);
  if (!c.Started()) return "not started";
  if (!Node13Answers(c, kUdid13, kRevision13 + 1)) return "conversation broken";
  const Bytes event = TestFrames::BuildEvent(1, 0x6200C095, 9, 0);
  c.Harness().FirmwareSend("event", event);
  const bool passed = c.FirmwareSends(kFrames42.SetToOp(kNode13));
  // The older checker relays events last: after a refused frame, in the next cycle.
  c.Harness().GiveCycle();
  if (!c.Harness().TakeCycle()) return "no cycle";
  const std::vector<Bytes> events = c.Harness().HostCollect("event");
  const bool forwarded = std::find(events.begin(), events.end(), event) != events.end();
  const std::vector<LogRecord> log = c.Harness().LogRecords();
  return std::string(passed ? "set-to-operational passed" : "set-to-operational refused") + "; " + Records(log) +
         (forwarded ? "; event forwarded" : "; event lost");
}

/// The key medium not acknowledged and node 13 answering with a new UDID; the operator
/// enters the combined code 0x0220 (key medium, all modules), which the firmware answers
/// with success; then the firmware sets the node operational. The real older firmware's
/// answers to combined codes, its part-wise confirmation and its reset are shown end to end
/// (tests/e2e: older-combined-code-accepted, older-combined-key-medium-accepted).
std::string CombinedAcknowledgement(const Program& program) {
  CheckerHarnessOptions options = ScmTest::UnacknowledgedKeyMediumOptions(Node13Domain());
  if (program.older) options = ScmTest::LegacyCheckerOptions(options);
  ScmTest::NodeConversation c(options, kFrames42);
  if (!c.Started()) return "not started";
  const TestFrames::Udid replaced = {0x02, 0x5C, 0x3E, 0xA0, 0x00, 0x77};
  if (!Node13Answers(c, replaced, kRevision13)) return "conversation broken";
  TestFrames::CommandSpec command;
  command.code = 0x0220;
  c.Harness().HostSend("command", TestFrames::BuildCommand(command));
  c.Harness().GiveCycle();
  if (!c.Harness().TakeCycle()) return "no cycle";
  TestFrames::StatusSpec status;
  status.storedCode = 0x0220;
  if (c.StatusThrough(TestFrames::BuildStatus(status)).empty()) return "no response";
  const bool passed = c.FirmwareSends(kFrames42.SetToOp(kNode13));
  const std::optional<Bytes> datChk = c.Harness().Host().GetFile("corvane.dat.chk");
  const bool newUdidAcknowledged =
      datChk && std::search(datChk->begin(), datChk->end(), replaced.begin(), replaced.end(),
                            [](u8 stored, u8 plain) { return stored == static_cast<u8>(~plain); }) != datChk->end();
  return std::string(passed ? "set-to-operational passed" : "set-to-operational refused") + "; " +
         Records(c.Harness().CollectLog()) + (newUdidAcknowledged ? "; new UDID acknowledged" : "");
}

/// A status response waiting on "~status" when the handshake ends, and the firmware side
/// never ends a cycle: the older checker's initial gives let it run one cycle at once
/// (the lock-step shifted by one cycle, kept as specified).
std::string ResponseBeforeTheFirstCycle(const Program& program) {
  CheckerHarness harness(OptionsFor(program));
  harness.Start();
  const auto ident = harness.WaitCondition1();
  if (!ident) return "no handshake";
  TestFrames::StatusSpec status;
  status.result = 1;
  harness.FirmwareSend("status", TestFrames::BuildStatus(status));
  harness.AnswerCondition2(*ident);
  // Once the checker waits for the firmware's end of a cycle, it relayed what it could without it.
  if (!harness.WaitCheckerAtCycleEnd()) return "never waited for the end of a cycle";
  return harness.HostCollect("status").size() == 1 ? "relayed at once" : "held until the firmware's cycle";
}

struct Row {
  const char* name;                                   ///< the situation
  std::function<std::string(const Program&)> run;    ///< runs one program through it
  std::string current;                                ///< scmchecker's outcome
  std::string older;                                  ///< scmchecker-legacy's outcome
};

TEST(BuildsToldApart, OneTableAColumnPerProgram) {
  const Row rows[] = {
      {"a 5-byte event", FiveByteEvent, "E2C8/3 0 5; fail-safe; locks 1/1; forwarded",
       "no record; healthy; locks 0/0; forwarded"},
      {"an activate-setup-mode command answered with success", SetupModeCommand,
       "no record; fwrevcnf.bin.chk written", "no record; nothing written"},
      {"a 12-byte status response", ShortStatus, "no record; healthy; forwarded unmarked",
       "E2CA/2 0 12; healthy; forwarded unmarked"},
      {"a 52-byte status response to a fail-safe checker", NewStatusToAFailSafeChecker, "E203/3 0 " +
       std::to_string(ScmTest::BuildIdentWord() + 1) + "; marked", "E203/3 0 " +
       std::to_string(ScmTest::LegacyIdentWord() + 1) + "; forwarded unmarked"},
      {"both cycle semaphores omitted", SemaphoresOmitted, "E206/3 0 " + std::to_string(SCM_ERRNO_NOT_FOUND) + "; exit 255",
       "no record; healthy; runs"},
      {"~frame-receive deleted during the wait", FrameReceiveDeleted, "E206/3 3 ", "E206/3 1 "},
      {"the other build's ident word", OtherIdentWord, "E203 with the other word; fail-safe",
       "E203 with the other word; fail-safe"},
      {"automatic firmware acknowledgement allowed, then the firmware-acknowledged event",
       AutomaticFirmwareAcknowledgement, "set-to-operational passed; no record; event forwarded",
       "set-to-operational refused; E2DF/3 13 15; event forwarded"},
      {"a response waiting before the first cycle", ResponseBeforeTheFirstCycle, "held until the firmware's cycle",
       "relayed at once"},
      {"a combined acknowledgement code (key medium, all modules) answered with success",
       CombinedAcknowledgement, "set-to-operational refused; E249/3 0 0",
       "set-to-operational passed; no record; new UDID acknowledged"},
      {"an additional set named only in pardata1.bin", SetOnlyInParData,
       "no record; passed; pardata1.bin opened", "E2EC/3 5 1; refused; pardata1.bin never opened"},
      {"the identity in flash area 16 only", [](const Program& p) { return IdentityOnlyIn(p, "flash"); },
       "no record; set-to-operational E2D8; 0x94",
       "no record; set-to-operational E249; channel 6 before condition 1"},
      {"the identity in Qor variable 4 only", [](const Program& p) { return IdentityOnlyIn(p, "variable"); },
       "no record; set-to-operational E249; 0x94",
       "no record; set-to-operational E2D8; channel 6 before condition 1"},
  };
  for (const Row& row : rows) {
    for (const Program& program : Programs()) {
      SCOPED_TRACE(std::string(row.name) + " / " + program.name);
      const std::string outcome = row.run(program);
      const std::string& expected = program.older ? row.older : row.current;
      // A row may leave the errno of an information field open: it then ends with a space.
      if (!expected.empty() && expected.back() == ' ') {
        EXPECT_EQ(outcome.substr(0, expected.size()), expected);
      } else {
        EXPECT_EQ(outcome, expected);
      }
    }
  }
}

}  // namespace
