// Frame-sized memory on 2 MiB pages. On first touch every fresh 4 KiB page
// costs a page fault, and filling a frame-sized buffer once is dominated by
// those faults; a 2 MiB page takes one fault for 512 of them. The kernel
// grants large pages only where asked (and where it has them): otherwise the
// memory works the same on small pages.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kest::gfx {

// Asks for large pages on the 2 MiB-aligned part of the pages that hold
// [data, data + bytes); call it before the memory is first touched. Harmless
// on any memory.
void advise_large_pages(void* data, std::size_t bytes);

// The byte count to allocate for a heap buffer of `bytes` (2 MiB or more) so
// that the allocator maps it whole large pages at a time, which the kernel
// places on a large-page boundary; smaller sizes are returned unchanged.
std::size_t large_page_capacity(std::size_t bytes);

// `bytes` of uninitialised memory, 2 MiB-aligned and advised as above; empty
// (null data) when the memory cannot be had.
class LargePageBuffer {
 public:
  explicit LargePageBuffer(std::size_t bytes);
  ~LargePageBuffer();
  LargePageBuffer(LargePageBuffer&& other) noexcept;
  LargePageBuffer& operator=(LargePageBuffer&& other) noexcept;
  LargePageBuffer(const LargePageBuffer&) = delete;
  LargePageBuffer& operator=(const LargePageBuffer&) = delete;

  std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  void release();

  void* mapping_ = nullptr;
  std::size_t mapping_size_ = 0;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace kest::gfx
