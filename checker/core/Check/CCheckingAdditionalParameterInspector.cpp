#include "Check/CCheckingAdditionalParameterInspector.h"

#include <cstring>

#include "CException.h"
#include "CInternalError.h"
#include "ErrorCodes.h"
#include "Frame/CDecodedFrame.h"
#include "Frame/CDecodedSnmtAssignSadr.h"
#include "Frame/CDecodedSnmtSnFail.h"
#include "Frame/CDecodedSnmtSnSetToOp.h"

namespace Check {

using Util::CException;
using Util::ErrorCodes;

namespace {
constexpr u8 ms_SnmtServiceRequestId = 0x2C;  ///< SNMT service request
constexpr u8 ms_SetToPreOperational = 0x00;   ///< its service: SN set to pre-operational
}  // namespace

CCheckingAdditionalParameterInspector::CCheckingAdditionalParameterInspector(const CAdditionalParameterCatalog& catalog)
    : m_Catalog(catalog) {}

void CCheckingAdditionalParameterInspector::InspectReceivedFrame(const Frame::CDecodedFrame& frame) {
  // The firmware's stack drops a frame from the network with SADR 0; so does this check.
  m_Receiving = true;
  try {
    m_Downloads.FollowReceivedFrame(frame);
    frame.Accept(*this);
  } catch (...) {
    m_Receiving = false;
    throw;
  }
  m_Receiving = false;
}

void CCheckingAdditionalParameterInspector::InspectSentFrame(const Frame::CDecodedFrame& frame) {
  CDownloadMirror::SWrite write;
  if (m_Downloads.FollowSentParameterSetFrame(frame, write, m_Valid)) {
    TakeDownload(frame.GetAdr(), write);
  }
  FollowPreOperational(frame);
  frame.Accept(*this);
}

bool CCheckingAdditionalParameterInspector::IsValid() const { return m_Valid; }

CCheckingAdditionalParameterInspector::SSafetyAddressState* CCheckingAdditionalParameterInspector::FindState(
    u16 sadr) {
  if (sadr == 0 || sadr > ms_SafetyAddressMax) {
    if (m_Receiving) {
      return nullptr;
    }
    UTIL_RAISE_INTERNAL();
  }
  return &m_States[sadr - 1];
}

void CCheckingAdditionalParameterInspector::RestartCapture(SSafetyAddressState& state) {
  state.m_CapturedBytes = 0;
  std::memset(state.m_InvertedHeader, 0xFF, sizeof(state.m_InvertedHeader));
  state.m_Compared = false;
}

void CCheckingAdditionalParameterInspector::FollowPreOperational(const Frame::CDecodedFrame& frame) {
  if (frame.GetId() != ms_SnmtServiceRequestId || frame.GetLe() == 0 || frame.GetDbs()[0] != ms_SetToPreOperational) {
    return;
  }
  FindState(frame.GetAdr())->m_ParameterSetExpected = true;
}

void CCheckingAdditionalParameterInspector::VisitSnmtSnFail(const Frame::CDecodedSnmtSnFail& frame) {
  SSafetyAddressState* state = FindState(frame.GetSafetyAddress());
  if (state != nullptr && frame.GetErrorGroup() == ms_AdditionalParameterNeededErrorGroup) {
    state->m_Requested = true;
  }
}

void CCheckingAdditionalParameterInspector::VisitSnmtSnSetToOp(const Frame::CDecodedSnmtSnSetToOp& frame) {
  SSafetyAddressState* state = FindState(frame.GetSafetyAddress());
  if (state != nullptr) {
    state->m_ParameterSetExpected = false;
  }
}

void CCheckingAdditionalParameterInspector::VisitSnmtAssignSadr(const Frame::CDecodedSnmtAssignSadr& frame) {
  SSafetyAddressState* state = FindState(frame.GetSafetyAddress());
  if (state != nullptr) {
    state->m_Requested = false;
    state->m_ParameterSetExpected = false;
    m_Downloads.Forget(frame.GetSafetyAddress());
    RestartCapture(*state);
  }
}

void CCheckingAdditionalParameterInspector::TakeDownload(u16 sadr, const CDownloadMirror::SWrite& write) {
  SSafetyAddressState* state = FindState(sadr);
  // The node's parameter set, sent while it is pre-operational for it, is the checksum check's.
  if (state->m_ParameterSetExpected && !state->m_Requested) {
    return;
  }
  if (write.m_Starts) {
    RestartCapture(*state);
  }
  Take(sadr, *state, write.m_Length, write.m_Data);
  if (write.m_Completes && state->m_CapturedBytes < ms_HeaderLength) {
    m_Valid = false;
    throw CException(ErrorCodes::ms_AdditionalParameterTooShort, sadr, state->m_CapturedBytes);
  }
}

void CCheckingAdditionalParameterInspector::Take(u16 sadr, SSafetyAddressState& state, u32 length, const u8* data) {
  UTIL_CHECK(data != nullptr);
  u32 count = ms_HeaderLength - state.m_CapturedBytes;
  if (length < count) {
    count = length;
  }
  for (u32 i = 0; i < count; ++i) {
    state.m_InvertedHeader[state.m_CapturedBytes + i] = static_cast<u8>(~data[i]);
  }
  state.m_CapturedBytes += count;
  if (state.m_CapturedBytes == ms_HeaderLength && !state.m_Compared) {
    Compare(sadr, state);
    state.m_Compared = true;
  }
}

void CCheckingAdditionalParameterInspector::Compare(u16 sadr, const SSafetyAddressState& state) {
  const u8 parameterNumber = static_cast<u8>(~state.m_InvertedHeader[0]);
  if (parameterNumber < ms_ParameterNumberMin || parameterNumber > ms_ParameterNumberMax) {
    m_Valid = false;
    throw CException(ErrorCodes::ms_AdditionalParameterNumber, sadr, parameterNumber);
  }
  if (!m_Catalog.HasAdditionalParameter(sadr, parameterNumber)) {
    m_Valid = false;
    throw CException(ErrorCodes::ms_AdditionalParameterUnknown, sadr, parameterNumber);
  }
  const u8* expected = m_Catalog.GetInvertedAdditionalParameterHeader(sadr, parameterNumber);
  if (expected == nullptr) {
    m_Valid = false;
    UTIL_RAISE_INTERNAL();
  }
  if (std::memcmp(expected, state.m_InvertedHeader, ms_HeaderLength) != 0) {
    m_Valid = false;
    throw CException(ErrorCodes::ms_AdditionalParameterHeaderDiffers, sadr, parameterNumber);
  }
}

}  // namespace Check
