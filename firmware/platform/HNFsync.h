// Words that the cyclic and the background task share. On the target the
// cyclic task preempts the background task at any instruction, so a plain word
// written by both loses updates (a read-modify-write split by the other task's
// write), and a flag published by one task may be seen before the data it
// announces. A shared word is therefore declared HNFsync_Shared<T>: every read
// acquires, every write releases, and every read-modify-write (|=, &=, ++, --,
// +=, -=) is one indivisible step. No lock is taken.
//
// The wrapper has the size, alignment and layout of the plain word, is zero at
// start like it (static storage) and stays trivially copyable, so that tables
// holding it are zeroed and built as before (before the tasks run). Copying
// one shared word into another is a plain copy: write the value read instead
// (static_cast<T>(other)).
#pragma once
#include <atomic>

#include "ScmTypes.h"

template <typename T>
struct HNFsync_Shared {
  static_assert(std::atomic_ref<T>::is_always_lock_free, "a shared word must be updated without a lock");
  alignas(std::atomic_ref<T>::required_alignment) T value;  ///< the word; use it only through the members

  /// Reads the word (acquire: what the writer did before its write is seen too).
  operator T() const noexcept { return Ref().load(std::memory_order_acquire); }
  /// Writes the word (release: what this task did before is seen with it); returns the value
  /// written, so that a chain of writes stores the value into each word.
  T operator=(T newValue) noexcept {
    Ref().store(newValue, std::memory_order_release);
    return newValue;
  }
  /// Sets bits indivisibly; returns the new value.
  T operator|=(T bits) noexcept { return static_cast<T>(Ref().fetch_or(bits, std::memory_order_acq_rel) | bits); }
  /// Keeps only the masked bits, indivisibly; returns the new value.
  T operator&=(T mask) noexcept { return static_cast<T>(Ref().fetch_and(mask, std::memory_order_acq_rel) & mask); }
  /// Adds indivisibly; returns the new value.
  T operator+=(T amount) noexcept {
    return static_cast<T>(Ref().fetch_add(amount, std::memory_order_acq_rel) + amount);
  }
  /// Subtracts indivisibly; returns the new value.
  T operator-=(T amount) noexcept {
    return static_cast<T>(Ref().fetch_sub(amount, std::memory_order_acq_rel) - amount);
  }
  /// Increments indivisibly; returns the new value.
  T operator++() noexcept { return *this += T{1}; }
  /// Decrements indivisibly; returns the new value.
  T operator--() noexcept { return *this -= T{1}; }
  /// Increments indivisibly; returns the old value.
  T operator++(int) noexcept { return Ref().fetch_add(T{1}, std::memory_order_acq_rel); }
  /// Decrements indivisibly; returns the old value.
  T operator--(int) noexcept { return Ref().fetch_sub(T{1}, std::memory_order_acq_rel); }
  /// Replaces the word by desired if it still holds expected, indivisibly; 1 when replaced.
  u8 CompareExchange(T expected, T desired) noexcept {
    return Ref().compare_exchange_strong(expected, desired, std::memory_order_acq_rel, std::memory_order_acquire) ? 1
                                                                                                                  : 0;
  }
  /// Decrements unless the word is 0, indivisibly; 1 when it was decremented, 0 when it stays 0.
  u8 DecrementAbove0() noexcept {
    T current = Ref().load(std::memory_order_acquire);
    while (current != T{0}) {
      if (Ref().compare_exchange_weak(current, static_cast<T>(current - T{1}), std::memory_order_acq_rel,
                                      std::memory_order_acquire)) {
        return 1;
      }
    }
    return 0;
  }

 private:
  std::atomic_ref<T> Ref() const noexcept { return std::atomic_ref<T>(const_cast<T&>(value)); }
};
