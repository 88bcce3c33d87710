// Event registration and store.
#include "HNFevt.h"


#include "HNFiff_ModuleState.h"
#include "HNFstp.h"
#include "ScmQueueNames.h"

// Both tasks register events, and the cyclic task may do so while the
// background task is anywhere inside a registration: the counters are updated
// indivisibly, the nesting depth is the task's own, and each store fills and
// sends a record on its own stack.
HNFsync_Shared<u32> HNFevt_ulEventCount;
HNFsync_Shared<u32> HNFevt_ulEventsSinceFailSafe;
thread_local u32 HNFevt_sulCalled;
HNFsync_Shared<MSG_Q_ID> HNFevt_pEventQueue;

/// Nesting depth above which registration only switches to fail-safe.
static constexpr u32 HNFevt_kMaxNesting = 1;

u8 HNFevt_DefaultLevel(HNFevt_EventCode code) {
  if ((code >> 28) == HNFevt_kClassFatal) {
    return HNFevt_kLevelFatal;
  }
  if (((code >> 20) & 0xFu) == 1u) {
    return HNFevt_kLevelInfo;
  }
  return HNFevt_kLevelWarning;
}

void HNFevt_EnregisterEvent(HNFevt_EventCode code, u32 information1) {
  HNFevt_EnregisterEventLevel(code, 0, information1, HNFevt_DefaultLevel(code));
}

void HNFevt_EnregisterEventInfo(HNFevt_EventCode code, u16 information0, u32 information1) {
  HNFevt_EnregisterEventLevel(code, information0, information1, HNFevt_DefaultLevel(code));
}

void HNFevt_EnregisterEventLevel(u32 code, u16 information0, u32 information1, u8 level) {
  ++HNFevt_ulEventCount;
  if (HNFevt_sulCalled > HNFevt_kMaxNesting) {
    HNFiff_ModuleStateFailSafe();
    return;
  }
  const u32 ulSavedDepth = HNFevt_sulCalled;
  ++HNFevt_sulCalled;
  const u32 ulClass = code >> 28;
  if (ulClass == HNFevt_kClassFatal) {
    HNFiff_ModuleStateFailSafe();
  } else if (ulClass == HNFevt_kClassOrdinary) {
    if (level != 1 && level != 2 && level != 4) {
      HNFiff_ModuleStateFailSafe();
    }
  } else {
    HNFevt_EnregisterEventLevel(HNFevt_kEvtUnknownClass, 0, ulClass, HNFevt_kLevelFatal);
  }
  const u8 ucStoredLevel = (level >= 1 && level <= HNFevt_kLevelMax) ? level : HNFevt_kLevelWarning;
  HNFevt_StoreEvent(code, information0, information1, ucStoredLevel);
  HNFevt_sulCalled = ulSavedDepth;
}

void HNFevt_FillRecord(u8* record, HNFevt_EventCode code, u16 information0, u32 information1, u8 level) {
  record[0] = level;
  for (u32 i = 0; i < 4; ++i) {
    record[1 + i] = static_cast<u8>(code >> (8 * i));
  }
  record[5] = static_cast<u8>(information0);
  record[6] = static_cast<u8>(information0 >> 8);
  for (u32 i = 0; i < 4; ++i) {
    record[7 + i] = static_cast<u8>(information1 >> (8 * i));
  }
}

/// Opens the event queue when it is not open yet; 1 when it is open afterwards.
static u8 HNFevt_OpenQueue(void) {
  if (HNFevt_pEventQueue != nullptr) {
    return 1;
  }
  char acName[SCM_QUEUE_NAME_SIZE];
  if (ScmGetEventQueueFromScmName(HNFstp_usSdn, acName) == nullptr) {
    return 0;
  }
  const MSG_Q_ID pQueue = msgQOpen(acName, 0, 0, 0, 0, nullptr);
  if (pQueue == nullptr) {
    return 0;
  }
  // The other task may have opened it meanwhile: one handle is kept, the second closed.
  if (HNFevt_pEventQueue.CompareExchange(nullptr, pQueue) == 0) {
    (void)msgQClose(pQueue);
  }
  return 1;
}

void HNFevt_StoreEvent(HNFevt_EventCode code, u16 information0, u32 information1, u8 level) {
  if (HNFiff_ModuleStateIsNormal() == 0 && ++HNFevt_ulEventsSinceFailSafe > HNFevt_kMaxEventsSinceFailSafe) {
    return;
  }
  if (HNFevt_OpenQueue() == 0) {
    return;
  }
  const MSG_Q_ID pQueue = HNFevt_pEventQueue;
  MSG_Q_INFO info{};
  if (msgQInfoGet(pQueue, &info) == OK) {
    const int iFree = info.maxMsgs - info.numMsgs;
    if (iFree <= 0) {
      return;
    }
    if (iFree == 1) {
      information0 = static_cast<u16>(code);
      information1 = HNFevt_ulEventCount;
      code = HNFevt_kEvtOverflow;
      level = HNFevt_kLevelWarning;
    }
  }
  u8 aucRecord[HNFevt_kRecordSize];
  HNFevt_FillRecord(aucRecord, code, information0, information1, level);
  for (u8& b : aucRecord) {
    b = static_cast<u8>(~b);
  }
  (void)msgQSend(pQueue, reinterpret_cast<char*>(aucRecord), HNFevt_kRecordSize, NO_WAIT, MSG_PRI_NORMAL);
}
