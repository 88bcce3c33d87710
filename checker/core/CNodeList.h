// What the node list says of the firmware itself: the SADR of its own safety
// node. Only that node's answers may come from the firmware; every other
// node's answers count only as the network delivers them.
#pragma once
#include "ScmTypes.h"

namespace Main {

class CNodeList {
 public:
  /// No own SADR: the node list gives the firmware's own safety node none.
  static constexpr u16 ms_NoSafetyAddress = 0;

  virtual ~CNodeList() = default;

  /// The SADR the node list gives the firmware's own safety node (record
  /// 0x1C00/1 of "kel_para.saf"), ms_NoSafetyAddress when it gives none.
  virtual u16 GetOwnSafetyAddress() const = 0;
};

}  // namespace Main
