// Follows, per SADR, the node's side of the SSDO downloads the SCM sends it,
// so that a check sees exactly the bytes the node writes:
// - A download request is taken only when the node takes it: TR 0, the
//   domain's own number, and the node's state. An initiate (0x21, 0x29, 0x2B)
//   always starts afresh and ends any running transfer without keeping it.
// - A segment belongs to the segmented download the node runs. 0x09 and 0x49
//   are taken when their toggle bit (0x10) is the one the node expects: it
//   starts at 1 after the initiate and flips with every answer the node gives,
//   so a segment sent again with the same toggle is a repetition, whatever its
//   CT. A preload segment 0x0B is taken when its CT follows the last one taken
//   (0xFFFF is followed by 1; the node asks for it again otherwise, which
//   flips the toggle too). A
//   middle segment must end before the announced size, the last one exactly
//   at it; otherwise the node aborts and keeps nothing.
// - Any other request to the node, an abort from either side, ends the
//   running transfer without keeping it.
// - A download request whose frame the node would refuse for its layout is
//   refused here when the firmware sends it: bytes beyond the frame its LE
//   gives (0xE2EF with the frame length) or an LE that does not fit the
//   command (0xE2F0 with the LE; initiates 4 to 12, segmented initiates 8 to 12,
//   segments 2 to 12; slim frames up to 22).
#pragma once
#include "Check/CSafetyAddressRange.h"
#include "ScmTypes.h"

namespace Frame {
class CDecodedFrame;
}

namespace Check {

class CDownloadMirror {
 public:
  static constexpr u16 ms_ParameterDownloadIndex = 0x101A;  ///< object a parameter set is downloaded to
  static constexpr u8 ms_ParameterDownloadSubIndex = 0;     ///< its sub-index

  /// Bytes of one request that the node writes into the object of its transfer.
  struct SWrite {
    const u8* m_Data = nullptr;   ///< inside the frame
    u32 m_Length = 0;             ///< count of bytes
    bool m_Starts = false;        ///< they begin the object's new value (an initiate)
    bool m_Completes = false;     ///< the value is complete with them (expedited or last segment)
    bool m_ParameterSet = false;  ///< the object is 0x101A/0
  };

  CDownloadMirror();

  /// A frame the firmware sends: true with the bytes when the node writes some of it.
  /// Layout refusals throw 0xE2EF or 0xE2F0 (i0 SADR); a request to a SADR outside 1 to 1023 0xE200.
  bool FollowSentFrame(const Frame::CDecodedFrame& frame, SWrite& write);
  /// FollowSentFrame for a checking inspector: true when the node writes bytes of the frame
  /// into 0x101A/0; a layout refusal also makes `valid` false for good (an internal error
  /// leaves it as it was).
  bool FollowSentParameterSetFrame(const Frame::CDecodedFrame& frame, SWrite& write, bool& valid);
  /// A frame from the network: an abort answer of a node ends its transfer.
  void FollowReceivedFrame(const Frame::CDecodedFrame& frame);
  /// The SADR was assigned anew: its node runs no transfer.
  void Forget(u16 sadr);

 private:
  /// The node's download in progress.
  struct SNode {
    bool m_Running = false;       ///< a segmented download runs
    bool m_ParameterSet = false;  ///< of 0x101A/0
    u8 m_Toggle = 0;              ///< toggle bit the next segment must carry (0 or 1)
    u16 m_LastCt = 0;             ///< CT of the initiate or the last preload segment taken
    u32 m_Total = 0;              ///< announced size, 0 = unknown
    u32 m_Done = 0;               ///< bytes written
  };

  /// Refuses a download request whose layout the node refuses.
  static void CheckLayout(u16 sadr, const Frame::CDecodedFrame& frame, u8 command);
  /// A request to an idle node.
  bool Start(SNode& node, const Frame::CDecodedFrame& frame, SWrite& write);
  /// A request to a node running a segmented download.
  bool Continue(SNode& node, const Frame::CDecodedFrame& frame, SWrite& write);

  SNode m_Nodes[CSafetyAddressRange::ms_SafetyAddressCount];  ///< entry SADR - 1
};

}  // namespace Check
