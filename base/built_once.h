// A value built on first use and then only read, safely from several threads:
// the first caller builds it (a failing build leaves nothing behind, so the
// failure reaches that caller and the next one tries again); later readers
// pay one acquiring load.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

template <class T>
class BuiltOnce {
 public:
  // The value, built by `build()` (returning std::unique_ptr<T>) when absent.
  template <class Build>
  const T& get(Build&& build) const {
    if (const T* ready = ready_.load(std::memory_order_acquire)) return *ready;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!owned_) owned_ = build();
    ready_.store(owned_.get(), std::memory_order_release);
    return *owned_;
  }
  // The value when it has been built, else null.
  const T* ready() const { return ready_.load(std::memory_order_acquire); }
  // Drops the value; only while no other thread reads it.
  void reset() {
    ready_.store(nullptr, std::memory_order_relaxed);
    owned_.reset();
  }

 private:
  mutable std::atomic<const T*> ready_{nullptr};
  mutable std::mutex mutex_;
  mutable std::unique_ptr<T> owned_;
};
