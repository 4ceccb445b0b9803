#include "host/heap_pages.hpp"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace kest::host {
namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
// Where the allocator's own sliding thresholds end up for a program that
// frees large blocks (and which setting any of them fixes): requests up to
// this size are served from the heap, and free memory at its top is kept up
// to twice as much.
constexpr std::size_t kMmapThreshold = std::size_t{32} << 20;

}  // namespace

void reserve_huge_page_heap(std::size_t bytes) {
  if (bytes < 2 * kHugePage || bytes >= kMmapThreshold) return;
  // The reservation comes from the heap rather than a mapping of its own,
  // and stays there once freed: later allocations are carved from it.
  if (mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMmapThreshold)) == 0) return;
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kMmapThreshold));
  void* block = std::malloc(bytes);
  if (block == nullptr) return;
  const auto start = (reinterpret_cast<std::uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(kHugePage - 1);
  if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
  std::free(block);
}

}  // namespace kest::host
