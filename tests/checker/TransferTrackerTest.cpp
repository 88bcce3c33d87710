// The CT following of one SADR's segmented transfer: what a repetition is,
// what starts a transfer afresh, and the numbering's wrap from 0xFFFF to 1.
#include <gtest/gtest.h>

#include <vector>

#include "Check/CTransferTracker.h"

namespace {

using Check::CTransferTracker;

/// One call on the tracker and its answer.
struct Call {
  char kind;      ///< 'I' initiate, 'S' segment, 'C' clear (answer ignored)
  u16 ct;         ///< CT of the frame
  bool taken;     ///< expected answer
};

struct Case {
  const char* name;         ///< what the case shows
  std::vector<Call> calls;  ///< in order
  bool inProgress;          ///< IsInProgress at the end
};

TEST(TransferTrackerTest, CallTable) {
  const std::vector<Case> cases = {
      {"a transfer at CT 1 right after an unfinished one reached 0xFFFF is new",
       {{'I', 0xFFFE, true}, {'S', 0xFFFF, true}, {'I', 1, true}, {'S', 2, true}, {'S', 0xFFFF, false}},
       true},
      {"an initiate within the taken range repeats the transfer",
       {{'I', 20, true}, {'S', 21, true}, {'I', 20, false}, {'I', 21, false}, {'S', 22, true}},
       true},
      {"an initiate beyond the taken range starts afresh",
       {{'I', 20, true}, {'S', 21, true}, {'I', 22, true}, {'S', 22, false}, {'S', 23, true}},
       true},
      {"the taken range reaches across the wrap",
       {{'I', 0xFFFE, true}, {'S', 0xFFFF, true}, {'S', 1, true}, {'I', 0xFFFE, false}, {'I', 1, false},
        {'S', 2, true}, {'I', 3, true}},
       true},
      {"a segment is taken only as the successor of the last one",
       {{'I', 10, true}, {'S', 12, false}, {'S', 11, true}, {'S', 11, false}, {'S', 10, false}},
       true},
      {"a segment without a transfer is not taken", {{'S', 1, false}, {'S', 0, false}}, false},
      {"a cleared transfer takes no segment and a new initiate at its CT",
       {{'I', 10, true}, {'C', 0, false}, {'S', 11, false}, {'I', 10, true}},
       true},
      {"an initiate at CT 0 is followed by 1",
       {{'I', 0, true}, {'S', 1, true}, {'I', 0, false}, {'I', 1, false}, {'I', 2, true}},
       true},
      {"an initiate at CT 0 inside a transfer starts afresh", {{'I', 5, true}, {'I', 0, true}, {'S', 1, true}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTransferTracker tracker;
    EXPECT_FALSE(tracker.IsInProgress());
    for (std::size_t k = 0; k < c.calls.size(); ++k) {
      const Call& call = c.calls[k];
      SCOPED_TRACE(k);
      if (call.kind == 'C') {
        tracker.Clear();
        EXPECT_FALSE(tracker.IsInProgress());
      } else {
        EXPECT_EQ(call.kind == 'I' ? tracker.TryTakeInitiate(call.ct) : tracker.TryTakeSegment(call.ct), call.taken);
      }
    }
    EXPECT_EQ(tracker.IsInProgress(), c.inProgress);
  }
}

TEST(TransferTrackerTest, SuccessorWrapsFrom0xFFFFTo1) {
  EXPECT_EQ(CTransferTracker::GetSuccessor(0), 1);
  EXPECT_EQ(CTransferTracker::GetSuccessor(1), 2);
  EXPECT_EQ(CTransferTracker::GetSuccessor(0xFFFE), 0xFFFF);
  EXPECT_EQ(CTransferTracker::GetSuccessor(0xFFFF), 1);
}

}  // namespace
