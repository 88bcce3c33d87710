// The cyclic task preempts the background task at any instruction. This runs
// a piece of background code one machine instruction at a time (the x86 trap
// flag) and calls a "cyclic" function between every two instructions, as the
// preemption would; that function may look at shared words or write them.
// Only on x86-64 Linux; elsewhere Available() is false and the tests skip.
#pragma once

#if defined(__x86_64__) && defined(__linux__)
#include <signal.h>
#include <ucontext.h>
#define SCM_TEST_CAN_STEP 1
#else
#define SCM_TEST_CAN_STEP 0
#endif

namespace FwTest {

class PreemptEveryInstruction {
 public:
  /// Called between two instructions; returns false to stop stepping (the rest runs unbroken).
  using Cyclic = bool (*)();

  static constexpr bool Available() { return SCM_TEST_CAN_STEP != 0; }

  /// Runs background() with cyclic() between each two of its instructions; the instructions stepped.
  template <typename Background>
  static long Run(Background background, Cyclic cyclic) {
#if SCM_TEST_CAN_STEP
    cyclic_ = cyclic;
    steps_ = 0;
    struct sigaction sa = {};
    struct sigaction old = {};
    sa.sa_sigaction = &OnTrap;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTRAP, &sa, &old);
    // Below the red zone, then set the trap flag: every instruction from here on traps.
    asm volatile("sub $128, %%rsp\n\tpushfq\n\torq $0x100, (%%rsp)\n\tpopfq\n\tadd $128, %%rsp" ::: "memory", "cc");
    background();
    asm volatile("sub $128, %%rsp\n\tpushfq\n\tandq $~0x100, (%%rsp)\n\tpopfq\n\tadd $128, %%rsp" ::: "memory", "cc");
    sigaction(SIGTRAP, &old, nullptr);
    return steps_;
#else
    background();
    (void)cyclic;
    return 0;
#endif
  }

 private:
#if SCM_TEST_CAN_STEP
  static void OnTrap(int, siginfo_t*, void* context) {
    steps_ = steps_ + 1;
    if (!cyclic_()) {
      static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_EFL] &= ~0x100LL;
    }
  }
#endif
  static inline Cyclic cyclic_ = nullptr;
  static inline volatile long steps_ = 0;
};

}  // namespace FwTest
