#include "host/heap_pages.hpp"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace kest::host {
namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
// The largest block served from the heap (the ceiling of the allocator's
// own sliding threshold, which setting any threshold fixes).
constexpr std::size_t kMmapThreshold = std::size_t{32} << 20;

}  // namespace

void keep_large_blocks_in_heap() {
  if (mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMmapThreshold)) != 0)
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kMmapThreshold));
}

void reserve_huge_page_heap(std::size_t bytes) {
  keep_large_blocks_in_heap();
  if (bytes < 2 * kHugePage || bytes >= kMmapThreshold) return;
  // Served from the heap, and kept there once freed: later allocations are
  // carved from it.
  void* block = std::malloc(bytes);
  if (block == nullptr) return;
  const auto start = (reinterpret_cast<std::uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(kHugePage - 1);
  if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
  std::free(block);
}

}  // namespace kest::host
