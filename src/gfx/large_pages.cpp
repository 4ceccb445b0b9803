#include "gfx/large_pages.hpp"

#include <sys/mman.h>

#include <utility>

namespace kest::gfx {
namespace {

constexpr std::uintptr_t kLargePage = std::uintptr_t{1} << 21;
constexpr std::uintptr_t kPage = 4096;
// madvise's MADV_COLLAPSE (Linux 6.1), which the C library's headers may lack.
constexpr int kCollapse = 25;
// More than the allocator's own record in front of a block it maps alone.
constexpr std::size_t kAllocatorSlack = 64;

std::uintptr_t round_up(std::uintptr_t value) {
  return (value + kLargePage - 1) & ~(kLargePage - 1);
}
std::uintptr_t round_down(std::uintptr_t value) { return value & ~(kLargePage - 1); }

}  // namespace

void advise_large_pages(void* data, std::size_t bytes) {
  auto begin = reinterpret_cast<std::uintptr_t>(data) & ~(kPage - 1);
  std::uintptr_t first = round_up(begin);
  std::uintptr_t end =
      round_down((reinterpret_cast<std::uintptr_t>(data) + bytes + kPage - 1) & ~(kPage - 1));
  if (end <= first) return;
  madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
  // A block that starts on a large page has the allocator's record written in
  // its first small page already, so that large page would be built from
  // small ones fault by fault; made large now, while it is nearly empty.
  if (first == begin) madvise(reinterpret_cast<void*>(first), kLargePage, kCollapse);
}

std::size_t large_page_capacity(std::size_t bytes) {
  if (bytes < kLargePage) return bytes;
  return static_cast<std::size_t>(round_up(bytes + kAllocatorSlack)) - kAllocatorSlack;
}

LargePageBuffer::LargePageBuffer(std::size_t bytes) {
  if (bytes == 0 || bytes > (std::size_t{1} << 40)) return;
  std::size_t rounded = round_up(bytes);
  // One large page more than needed, so that an aligned start lies inside.
  std::size_t mapped = rounded + kLargePage;
  void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return;
  mapping_ = p;
  mapping_size_ = mapped;
  data_ = reinterpret_cast<std::uint8_t*>(round_up(reinterpret_cast<std::uintptr_t>(p)));
  size_ = bytes;
  madvise(data_, rounded, MADV_HUGEPAGE);
}

LargePageBuffer::~LargePageBuffer() { release(); }

LargePageBuffer::LargePageBuffer(LargePageBuffer&& other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr)),
      mapping_size_(std::exchange(other.mapping_size_, 0)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

LargePageBuffer& LargePageBuffer::operator=(LargePageBuffer&& other) noexcept {
  if (this != &other) {
    release();
    mapping_ = std::exchange(other.mapping_, nullptr);
    mapping_size_ = std::exchange(other.mapping_size_, 0);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void LargePageBuffer::release() {
  if (mapping_ != nullptr) munmap(mapping_, mapping_size_);
  mapping_ = nullptr;
  mapping_size_ = 0;
  data_ = nullptr;
  size_ = 0;
}

}  // namespace kest::gfx
