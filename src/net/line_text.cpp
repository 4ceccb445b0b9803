#include "net/line_text.hpp"

#include <sys/mman.h>

#include <new>

namespace kest::net {

void* allocate_line_buffer(std::size_t bytes) {
  if (bytes < kMappedLineBytes) return ::operator new(bytes);
  void* buffer = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (buffer == MAP_FAILED) throw std::bad_alloc();
  return buffer;
}

void free_line_buffer(void* buffer, std::size_t bytes) noexcept {
  if (bytes < kMappedLineBytes) {
    ::operator delete(buffer);
  } else {
    ::munmap(buffer, bytes);
  }
}

}  // namespace kest::net
