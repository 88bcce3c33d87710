#include "Check/CDownloadMirror.h"

#include "Check/CTransferTracker.h"

#include "CException.h"
#include "CInternalError.h"
#include "ErrorCodes.h"
#include "Frame/CDecodedFrame.h"
#include "SafetyDomainNumber.h"

namespace Check {

using Util::CException;
using Util::ErrorCodes;

namespace {

constexpr u8 ms_RequestId = 0x38;       ///< SSDO request
constexpr u8 ms_SlimRequestId = 0x3A;   ///< slim SSDO request
constexpr u8 ms_ResponseId = 0x39;      ///< SSDO response
constexpr u8 ms_SlimResponseId = 0x3B;  ///< slim SSDO response

constexpr u8 ms_Abort = 0x04;                 ///< abort, either direction
constexpr u8 ms_Expedited = 0x21;             ///< expedited download initiate
constexpr u8 ms_Segmented = 0x29;             ///< segmented download initiate
constexpr u8 ms_SegmentedPreload = 0x2B;      ///< segmented download initiate with preload
constexpr u8 ms_ToggleBit = 0x10;             ///< toggle bit of a segment's command
constexpr u8 ms_Middle = 0x09;                ///< middle segment (toggle masked)
constexpr u8 ms_MiddlePreload = 0x0B;         ///< middle segment within a preload window (toggle masked)
constexpr u8 ms_Last = 0x49;                  ///< last segment (toggle masked)
constexpr u8 ms_LastPreload = 0x4B;           ///< a last segment with preload: no command of the node

constexpr u32 ms_InitiateHeader = 4;          ///< command, index, sub-index
constexpr u32 ms_SegmentedHeader = 8;         ///< and the u32 announced size
constexpr u32 ms_SegmentHeader = 1;           ///< command
constexpr u32 ms_LeMax = 12;                  ///< longest request payload
constexpr u32 ms_SlimLeMax = 22;              ///< longest slim request payload

u16 GetU16(const u8* p) { return static_cast<u16>(p[0] | (p[1] << 8)); }
u32 GetU32(const u8* p) {
  return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16) |
         (static_cast<u32>(p[3]) << 24);
}

bool IsInitiate(u8 command) {
  return command == ms_Expedited || command == ms_Segmented || command == ms_SegmentedPreload;
}

bool IsSegment(u8 command) {
  const u8 c = static_cast<u8>(command & ~ms_ToggleBit);
  return c == ms_Middle || c == ms_MiddlePreload || c == ms_Last || c == ms_LastPreload;
}

}  // namespace

CDownloadMirror::CDownloadMirror() : m_Nodes{} {}

void CDownloadMirror::Forget(u16 sadr) {
  UTIL_CHECK(CSafetyAddressRange::IsInRange(sadr));
  m_Nodes[CSafetyAddressRange::GetModuleIndex(sadr)] = SNode{};
}

void CDownloadMirror::CheckLayout(u16 sadr, const Frame::CDecodedFrame& frame, u8 command) {
  if (frame.GetLength() != frame.GetContentLength()) {
    throw CException(ErrorCodes::ms_DownloadFrameLength, sadr, frame.GetLength());
  }
  const u32 le = frame.GetLe();
  const u32 max = frame.GetId() == ms_SlimRequestId ? ms_SlimLeMax : ms_LeMax;
  const u32 min = command == ms_Expedited ? ms_InitiateHeader
                  : IsInitiate(command)   ? ms_SegmentedHeader
                                          : ms_SegmentHeader + 1;
  if (le < min || le > max) {
    throw CException(ErrorCodes::ms_DownloadPayloadLength, sadr, le);
  }
}

bool CDownloadMirror::FollowSentParameterSetFrame(const Frame::CDecodedFrame& frame, SWrite& write, bool& valid) {
  bool written = false;
  try {
    written = FollowSentFrame(frame, write);
  } catch (const CException& e) {
    // A frame the node refuses for its layout is refused for good.
    valid = valid && e.GetCode() == ErrorCodes::ms_InternalError;
    throw;
  }
  return written && write.m_ParameterSet;
}

bool CDownloadMirror::FollowSentFrame(const Frame::CDecodedFrame& frame, SWrite& write) {
  write = SWrite{};
  const u8 id = frame.GetId();
  if (id != ms_RequestId && id != ms_SlimRequestId) {
    return false;
  }
  const u16 sadr = frame.GetAdr();
  UTIL_CHECK(CSafetyAddressRange::IsInRange(sadr));
  const u8 le = frame.GetLe();
  const u8* payload = frame.GetDbs();
  const u8 command = le > 0 ? payload[0] : 0;
  if (le > 0 && (IsInitiate(command) || IsSegment(command))) {
    CheckLayout(sadr, frame, command);
  }
  // The node answers nothing and changes nothing for a request of another domain or with a time request.
  if (frame.GetTr() != 0 || frame.GetSdn() != GetSafetyDomainNumber()) {
    return false;
  }
  SNode& node = m_Nodes[CSafetyAddressRange::GetModuleIndex(sadr)];
  if (node.m_Running) {
    return Continue(node, frame, write);
  }
  return Start(node, frame, write);
}

bool CDownloadMirror::Start(SNode& node, const Frame::CDecodedFrame& frame, SWrite& write) {
  node = SNode{};
  const u32 le = frame.GetLe();
  const u32 max = frame.GetId() == ms_SlimRequestId ? ms_SlimLeMax : ms_LeMax;
  if (le < ms_InitiateHeader || le > max) {
    return false;
  }
  const u8* payload = frame.GetDbs();
  const u8 command = payload[0];
  if (!IsInitiate(command)) {
    return false;
  }
  write.m_ParameterSet = GetU16(payload + 1) == ms_ParameterDownloadIndex && payload[3] == ms_ParameterDownloadSubIndex;
  write.m_Starts = true;
  if (command == ms_Expedited) {
    write.m_Data = payload + ms_InitiateHeader;
    write.m_Length = le - ms_InitiateHeader;
    write.m_Completes = true;
    return true;
  }
  node.m_Running = true;
  node.m_ParameterSet = write.m_ParameterSet;
  node.m_Toggle = 1;  // the node's answer to the initiate flipped it
  node.m_LastCt = frame.GetCt();
  node.m_Total = GetU32(payload + ms_InitiateHeader);
  node.m_Done = le - ms_SegmentedHeader;
  write.m_Data = payload + ms_SegmentedHeader;
  write.m_Length = node.m_Done;
  return true;
}

bool CDownloadMirror::Continue(SNode& node, const Frame::CDecodedFrame& frame, SWrite& write) {
  const u32 le = frame.GetLe();
  const u32 max = frame.GetId() == ms_SlimRequestId ? ms_SlimLeMax : ms_LeMax;
  if (le < ms_SegmentHeader + 1 || le > max) {
    node = SNode{};  // aborted
    return false;
  }
  const u8* payload = frame.GetDbs();
  const u8 command = payload[0];
  const u8 kind = static_cast<u8>(command & ~ms_ToggleBit);
  const u8 toggle = (command & ms_ToggleBit) != 0 ? 1 : 0;
  if (kind != ms_Middle && kind != ms_MiddlePreload && kind != ms_Last) {
    return Start(node, frame, write);  // the node drops its transfer and takes the request afresh
  }
  if (kind != ms_MiddlePreload && toggle != node.m_Toggle) {
    return false;  // a repetition: neither answered nor written
  }
  const u32 n = le - ms_SegmentHeader;
  if (kind == ms_MiddlePreload && frame.GetCt() != CTransferTracker::GetSuccessor(node.m_LastCt)) {
    node.m_Toggle ^= 1;  // answered with a request to send the expected segment again
    return false;
  }
  const bool last = kind == ms_Last;
  const bool fits = node.m_Total == 0 || (last ? node.m_Done + n == node.m_Total : node.m_Done + n < node.m_Total);
  if (!fits) {
    node = SNode{};  // aborted
    return false;
  }
  write.m_Data = payload + ms_SegmentHeader;
  write.m_Length = n;
  write.m_ParameterSet = node.m_ParameterSet;
  if (last) {
    write.m_Completes = true;
    node = SNode{};
    return true;
  }
  if (kind == ms_MiddlePreload) {
    node.m_LastCt = frame.GetCt();
  }
  node.m_Done += n;
  node.m_Toggle ^= 1;
  return true;
}

void CDownloadMirror::FollowReceivedFrame(const Frame::CDecodedFrame& frame) {
  const u8 id = frame.GetId();
  if ((id != ms_ResponseId && id != ms_SlimResponseId) || frame.GetLe() == 0 || frame.GetDbs()[0] != ms_Abort) {
    return;
  }
  const u16 sadr = frame.GetTadr();
  if (CSafetyAddressRange::IsInRange(sadr)) {
    m_Nodes[CSafetyAddressRange::GetModuleIndex(sadr)] = SNode{};
  }
}

}  // namespace Check
