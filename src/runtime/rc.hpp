// Intrusive, non-atomic reference counting for values owned by the script
// thread. A counted object starts with one reference held by its creator.
#pragma once

#include <cstdint>
#include <utility>

namespace kest {

struct RcObject {
  std::uint32_t refs = 1;
};

template <class T>
class Rc {
 public:
  Rc() = default;
  // Takes over the creator's reference.
  static Rc adopt(T* p) {
    Rc r;
    r.p_ = p;
    return r;
  }
  template <class... A>
  static Rc make(A&&... args) {
    return adopt(new T(std::forward<A>(args)...));
  }
  Rc(const Rc& o) : p_(o.p_) {
    if (p_) ++p_->refs;
  }
  Rc(Rc&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Rc& operator=(const Rc& o) {
    Rc tmp(o);
    swap(tmp);
    return *this;
  }
  Rc& operator=(Rc&& o) noexcept {
    Rc tmp(std::move(o));
    swap(tmp);
    return *this;
  }
  ~Rc() { reset(); }

  void reset() {
    if (p_ && --p_->refs == 0) delete p_;
    p_ = nullptr;
  }
  void swap(Rc& o) noexcept { std::swap(p_, o.p_); }
  T* get() const { return p_; }
  T& operator*() const { return *p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  bool unique() const { return p_ && p_->refs == 1; }

 private:
  T* p_ = nullptr;
};

}  // namespace kest
