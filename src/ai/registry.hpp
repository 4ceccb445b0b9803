// A process-wide list of objects behind one mutex; a script holds an object
// by its index. Objects are only appended, never removed, so an index stays
// valid for the life of the process. A failure (an exception such as an
// exhausted allocation) that leaves an operation while it holds the lock marks
// the registry broken: from then on every operation answers as for an index
// that names nothing.
#pragma once

#include <cstdint>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

namespace kest::ai {

template <class T>
class Registry {
 public:
  // Appends the object and returns its index; -1 (object dropped) when broken.
  std::int64_t add(T item) noexcept {
    std::lock_guard lock(mutex_);
    if (broken_) return -1;
    try {
      items_.push_back(std::move(item));
    } catch (...) {
      broken_ = true;
      return -1;
    }
    return static_cast<std::int64_t>(items_.size() - 1);
  }

  // fn(T&) on the object the index names, under the lock; `neutral` when the
  // index names nothing, the registry is broken or fn fails.
  template <class R, class F>
  R with(std::int64_t index, R neutral, F&& fn) noexcept {
    std::lock_guard lock(mutex_);
    if (broken_ || index < 0 || static_cast<std::uint64_t>(index) >= items_.size()) return neutral;
    try {
      return fn(items_[static_cast<std::size_t>(index)]);
    } catch (...) {
      broken_ = true;
      return neutral;
    }
  }

  bool broken() noexcept {
    std::lock_guard lock(mutex_);
    return broken_;
  }

 private:
  std::mutex mutex_;
  std::vector<T> items_;
  bool broken_ = false;
};

}  // namespace kest::ai
