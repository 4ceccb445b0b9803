// Argument lists that builtin calls from compiled code reuse, so that a call
// need not allocate one of its own.
#pragma once

#include <array>
#include <cstddef>
#include <utility>

#include "runtime/value.hpp"

namespace kest {

// Emptied lists of finished calls, kept for their storage. A call takes one
// and gives it back when done; calls under way at once (one inside another)
// each take their own, so no call ever sees another's arguments.
class SpareArgumentLists {
 public:
  // As many lists as calls nest in practice, each with room for a call of
  // the usual size; others are freed when given back.
  static constexpr std::size_t kLists = 8;
  static constexpr std::size_t kWords = 64;

  // An empty list, with room when one is kept.
  ValueList take() noexcept {
    if (count_ == 0) return {};
    return std::move(lists_[--count_]);
  }
  // Releases the list's values and keeps its storage.
  void give_back(ValueList&& list) noexcept {
    list.clear();
    const std::size_t room = list.capacity();
    if (room == 0 || room > kWords || count_ == kLists) return;
    lists_[count_++] = std::move(list);
  }
  std::size_t kept() const noexcept { return count_; }

 private:
  std::array<ValueList, kLists> lists_;
  std::size_t count_ = 0;
};

}  // namespace kest
