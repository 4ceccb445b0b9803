// A value behind a mutex that is marked poisoned when an exception leaves a
// locked section: the value may be half-changed, so later users get nothing
// and take their neutral path instead of trusting it.
#pragma once

#include <exception>
#include <mutex>

namespace kest::net {

template <class T>
class Guarded {
 public:
  // Holds the lock; empty (false, null) when the value is poisoned.
  class Lock {
   public:
    explicit Lock(Guarded& owner)
        : owner_(owner), lock_(owner.mutex_), unwinding_(std::uncaught_exceptions()) {}
    ~Lock() {
      if (std::uncaught_exceptions() > unwinding_) owner_.poisoned_ = true;
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    explicit operator bool() const { return !owner_.poisoned_; }
    T* operator->() { return owner_.poisoned_ ? nullptr : &owner_.value_; }
    T& operator*() { return owner_.value_; }

   private:
    Guarded& owner_;
    std::lock_guard<std::mutex> lock_;
    int unwinding_;
  };

  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}

  Lock lock() { return Lock(*this); }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;
  T value_{};
};

}  // namespace kest::net
