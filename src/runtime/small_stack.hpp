// A last-in, first-out stack whose first few entries wait in place, so that
// a walk that meets few of them allocates nothing.
#pragma once

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

namespace kest {

template <class T, std::size_t InPlace>
class SmallStack {
 public:
  bool empty() const { return count_ == 0 && more_.empty(); }
  void push(T entry) {
    if (count_ < InPlace) {
      in_place_[count_++] = std::move(entry);
    } else {
      more_.push_back(std::move(entry));
    }
  }
  // The last entry pushed; the stack must not be empty.
  T pop() {
    if (more_.empty()) return std::move(in_place_[--count_]);
    T entry = std::move(more_.back());
    more_.pop_back();
    return entry;
  }

 private:
  std::array<T, InPlace> in_place_{};
  std::size_t count_ = 0;
  std::vector<T> more_;
};

}  // namespace kest
