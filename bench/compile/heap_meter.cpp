/*
 * Counts the heap bytes in use by defining the C allocation functions as wrappers that forward to
 * glibc's internal `__libc_` entry points and add or subtract each block's `malloc_usable_size`. A
 * running total and a peak are kept in relaxed atomics. The `kest::bench` functions read them, and
 * `reset_heap_peak` sets the peak to the current total.
 */
#include "heap_meter.hpp"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* p);
}

namespace {

std::atomic<std::size_t> in_use{0};
std::atomic<std::size_t> peak{0};

void* counted(void* p) {
  if (p != nullptr) {
    // Usable size, not requested size, is counted, so `free` subtracts exactly what was added;
    // `malloc(10)` may add more than 10.
    std::size_t now =
        in_use.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) + malloc_usable_size(p);
    std::size_t old = peak.load(std::memory_order_relaxed);
    // A failed exchange reloads `old`, and the loop retries until the peak is at least `now`.
    while (now > old && !peak.compare_exchange_weak(old, now, std::memory_order_relaxed)) {
    }
  }
  return p;
}

void uncount(void* p) {
  if (p != nullptr) in_use.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) { return counted(__libc_malloc(size)); }
void* calloc(std::size_t count, std::size_t size) { return counted(__libc_calloc(count, size)); }
void free(void* p) {
  uncount(p);
  __libc_free(p);
}
void* realloc(void* p, std::size_t size) {
  // Read before the call, because `realloc` may move or free `p`.
  std::size_t before = p == nullptr ? 0 : malloc_usable_size(p);
  void* q = __libc_realloc(p, size);
  // With size zero a null result still subtracts `before`, since that call releases the block.
  if (q == nullptr && size != 0) return nullptr;  // p is left as it was
  in_use.fetch_sub(before, std::memory_order_relaxed);
  return counted(q);
}
void* memalign(std::size_t alignment, std::size_t size) {
  return counted(__libc_memalign(alignment, size));
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
  return counted(__libc_memalign(alignment, size));
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  void* p = counted(__libc_memalign(alignment, size));
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}

}  // extern "C"

namespace kest::bench {

std::size_t heap_in_use() { return in_use.load(std::memory_order_relaxed); }
std::size_t heap_peak() { return peak.load(std::memory_order_relaxed); }
void reset_heap_peak() { peak.store(in_use.load(std::memory_order_relaxed)); }

}  // namespace kest::bench
