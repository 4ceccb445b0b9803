// A cell that records borrows of builtin state within the script thread. A
// builtin holds a borrow only while it works; a conflicting second borrow is
// a programming error and ends the process.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace kest {

[[noreturn]] inline void borrow_conflict(const char* message) {
  std::fprintf(stderr, "%s\n", message);
  std::abort();
}

template <class T>
class BorrowCell {
 public:
  BorrowCell() = default;
  explicit BorrowCell(T value) : value_(std::move(value)) {}
  BorrowCell(const BorrowCell&) = delete;
  BorrowCell& operator=(const BorrowCell&) = delete;

  class Shared {
   public:
    explicit Shared(BorrowCell& c) : c_(&c) {
      if (c.state_ < 0) borrow_conflict("RefCell already mutably borrowed");
      ++c.state_;
    }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;
    ~Shared() { --c_->state_; }
    const T& operator*() const { return c_->value_; }
    const T* operator->() const { return &c_->value_; }

   private:
    BorrowCell* c_;
  };

  class Exclusive {
   public:
    explicit Exclusive(BorrowCell& c) : c_(&c) {
      if (c.state_ != 0) borrow_conflict("RefCell already borrowed");
      c.state_ = -1;
    }
    Exclusive(const Exclusive&) = delete;
    Exclusive& operator=(const Exclusive&) = delete;
    ~Exclusive() { c_->state_ = 0; }
    T& operator*() const { return c_->value_; }
    T* operator->() const { return &c_->value_; }

   private:
    BorrowCell* c_;
  };

  Shared borrow() { return Shared(*this); }
  Exclusive borrow_mut() { return Exclusive(*this); }

 private:
  T value_{};
  int state_ = 0;  // 0 free, > 0 shared borrows, -1 exclusive
};

}  // namespace kest
