// Captures the first 16 bytes of every download of 0x101A sub-index 0 as the
// node writes them (Check::CDownloadMirror) and refuses the frame that
// completes a header the catalog does not hold byte for byte, whether or not
// the node asked for a set (SN fail of group 5). The one download of 0x101A/0
// that is no additional set is the node's parameter set, which the SCM sends
// after it set the node to pre-operational and before it sets it operational;
// it is left to the checksum check unless the node asked for its additional
// set since. A download that ends before 16 bytes carries no header and is
// refused (0xE2F2 with the SADR and its length). Each initiate starts a new capture.
#pragma once
#include "Check/CAdditionalParameterCatalog.h"
#include "Check/CAdditionalParameterInspector.h"
#include "Check/CDownloadMirror.h"
#include "Frame/CDecodedFrameVisitor.h"

namespace Check {

class CCheckingAdditionalParameterInspector : public CAdditionalParameterInspector,
                                              private Frame::CDecodedFrameVisitor {
 public:
  static constexpr u8 ms_AdditionalParameterNeededErrorGroup = 5;  ///< SN fail group asking for a set
  static constexpr u16 ms_ParameterDownloadIndex = 0x101A;         ///< object of the additional set
  static constexpr u8 ms_ParameterDownloadSubIndex = 0;            ///< its sub-index
  static constexpr u32 ms_TotalParameterLengthLength = 4;          ///< u32 total length before segmented data
  static constexpr u16 ms_SafetyAddressMax = 1023;                 ///< highest SADR
  static constexpr u32 ms_HeaderLength = 16;                       ///< bytes of a header
  static constexpr u8 ms_ParameterNumberMin = 1;                   ///< lowest parameter number
  static constexpr u8 ms_ParameterNumberMax = 16;                  ///< highest parameter number

  explicit CCheckingAdditionalParameterInspector(const CAdditionalParameterCatalog& catalog);
  ~CCheckingAdditionalParameterInspector() override = default;

  /// A frame with SADR 0 is ignored here (the firmware's stack drops it).
  void InspectReceivedFrame(const Frame::CDecodedFrame& frame) override;
  /// A frame with SADR 0 throws 0xE200; a refused header 0xE2EB, 0xE2EC, 0xE2ED or 0xE2F2;
  /// a download frame the node refuses for its layout 0xE2EF or 0xE2F0.
  void InspectSentFrame(const Frame::CDecodedFrame& frame) override;
  bool IsValid() const override;

 private:
  /// What is known of one SADR's additional parameter download.
  struct SSafetyAddressState {
    bool m_Requested = false;         ///< a set was asked for since the last SADR assignment
    bool m_ParameterSetExpected = false;  ///< set to pre-operational, not yet to operational
    u32 m_CapturedBytes = 0;          ///< header bytes captured, 0 to 16
    u8 m_InvertedHeader[ms_HeaderLength] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};  ///< captured, complemented
    bool m_Compared = false;          ///< the captured header was compared
  };

  void VisitSnmtAssignSadr(const Frame::CDecodedSnmtAssignSadr& frame) override;
  void VisitSnmtSnFail(const Frame::CDecodedSnmtSnFail& frame) override;
  void VisitSnmtSnSetToOp(const Frame::CDecodedSnmtSnSetToOp& frame) override;

  /// The state of a SADR from a frame; outside 1 to 1023: null on the received path, else 0xE200.
  SSafetyAddressState* FindState(u16 sadr);
  /// Forgets the capture of a SADR.
  static void RestartCapture(SSafetyAddressState& state);
  /// A frame that sets its node to pre-operational: the node's parameter set may follow.
  void FollowPreOperational(const Frame::CDecodedFrame& frame);
  /// Bytes of a download of 0x101A/0 the node writes.
  void TakeDownload(u16 sadr, const CDownloadMirror::SWrite& write);
  /// Takes a fragment of the set; null data: 0xE200.
  void Take(u16 sadr, SSafetyAddressState& state, u32 length, const u8* data);
  /// Compares the captured header with the catalog; a refusal clears valid and throws
  /// 0xE2EB (number outside 1 to 16), 0xE2EC (not in the catalog) or 0xE2ED (differs), each with (SADR, number).
  void Compare(u16 sadr, const SSafetyAddressState& state);

  const CAdditionalParameterCatalog& m_Catalog;       ///< the expected headers, not owned
  CDownloadMirror m_Downloads;                        ///< what the nodes write
  SSafetyAddressState m_States[ms_SafetyAddressMax];  ///< per SADR, entry SADR - 1
  bool m_Valid = true;                                ///< false for good after a refusal
  bool m_Receiving = false;                           ///< inspecting a frame from the network
};

}  // namespace Check
