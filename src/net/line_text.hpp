// The text of a received line. Lines are made on the network threads and
// freed on the script thread; from malloc's per-thread arenas, long ones
// would leave each reader's arena holding memory that it never gives back,
// so buffers of kMappedLineBytes and more are mapped from the system on
// their own and unmapped when freed.
#pragma once

#include <cstddef>
#include <string>

namespace kest::net {

inline constexpr std::size_t kMappedLineBytes = std::size_t{64} << 10;

void* allocate_line_buffer(std::size_t bytes);
void free_line_buffer(void* buffer, std::size_t bytes) noexcept;

template <class T>
struct LineAllocator {
  using value_type = T;
  LineAllocator() = default;
  template <class U>
  LineAllocator(const LineAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) {
    return static_cast<T*>(allocate_line_buffer(count * sizeof(T)));
  }
  void deallocate(T* buffer, std::size_t count) noexcept {
    free_line_buffer(buffer, count * sizeof(T));
  }
  template <class U>
  bool operator==(const LineAllocator<U>&) const noexcept {
    return true;
  }
};

using LineText = std::basic_string<char, std::char_traits<char>, LineAllocator<char>>;

}  // namespace kest::net
