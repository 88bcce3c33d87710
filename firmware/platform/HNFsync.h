// Words that the cyclic and the background task share. On the target the
// cyclic task preempts the background task at any instruction, so a plain word
// written by both loses updates (a read-modify-write split by the other task's
// write), and a flag published by one task may be seen before the data it
// announces. A shared word is therefore declared HNFsync_Shared<T>: every read
// acquires, every write releases, and every read-modify-write (|=, &=, ++, --,
// +=, -=) is one indivisible step. No lock is taken. The operations are the
// compiler's atomic built-ins (the ones std::atomic is made of), so the word
// stays a plain word of its type and every C++ library serves it alike.
//
// The wrapper has the size, alignment and layout of the plain word, is zero at
// start like it (static storage) and stays trivially copyable, so that tables
// holding it are zeroed and built as before (before the tasks run). Copying
// one shared word into another is a plain copy: write the value read instead
// (static_cast<T>(other)).
#pragma once
#include "ScmTypes.h"

template <typename T>
struct HNFsync_Shared {
  static_assert(__atomic_always_lock_free(sizeof(T), 0), "a shared word must be updated without a lock");
  alignas(sizeof(T)) T value;  ///< the word; use it only through the members

  /// Reads the word (acquire: what the writer did before its write is seen too).
  operator T() const noexcept { return __atomic_load_n(&value, __ATOMIC_ACQUIRE); }
  /// Writes the word (release: what this task did before is seen with it); returns the value
  /// written, so that a chain of writes stores the value into each word.
  T operator=(T newValue) noexcept {
    __atomic_store_n(&value, newValue, __ATOMIC_RELEASE);
    return newValue;
  }
  /// Sets bits indivisibly; returns the new value.
  T operator|=(T bits) noexcept { return __atomic_or_fetch(&value, bits, __ATOMIC_ACQ_REL); }
  /// Keeps only the masked bits, indivisibly; returns the new value.
  T operator&=(T mask) noexcept { return __atomic_and_fetch(&value, mask, __ATOMIC_ACQ_REL); }
  /// Adds indivisibly; returns the new value.
  T operator+=(T amount) noexcept { return __atomic_add_fetch(&value, amount, __ATOMIC_ACQ_REL); }
  /// Subtracts indivisibly; returns the new value.
  T operator-=(T amount) noexcept { return __atomic_sub_fetch(&value, amount, __ATOMIC_ACQ_REL); }
  /// Increments indivisibly; returns the new value.
  T operator++() noexcept { return *this += T{1}; }
  /// Decrements indivisibly; returns the new value.
  T operator--() noexcept { return *this -= T{1}; }
  /// Increments indivisibly; returns the old value.
  T operator++(int) noexcept { return __atomic_fetch_add(&value, T{1}, __ATOMIC_ACQ_REL); }
  /// Decrements indivisibly; returns the old value.
  T operator--(int) noexcept { return __atomic_fetch_sub(&value, T{1}, __ATOMIC_ACQ_REL); }
  /// Replaces the word by desired if it still holds expected, indivisibly; 1 when replaced.
  u8 CompareExchange(T expected, T desired) noexcept {
    return __atomic_compare_exchange_n(&value, &expected, desired, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE) ? 1
                                                                                                              : 0;
  }
  /// Decrements unless the word is 0, indivisibly; 1 when it was decremented, 0 when it stays 0.
  u8 DecrementAbove0() noexcept {
    T current = __atomic_load_n(&value, __ATOMIC_ACQUIRE);
    while (current != T{0}) {
      if (__atomic_compare_exchange_n(&value, &current, static_cast<T>(current - T{1}), true, __ATOMIC_ACQ_REL,
                                      __ATOMIC_ACQUIRE)) {
        return 1;
      }
    }
    return 0;
  }
};
