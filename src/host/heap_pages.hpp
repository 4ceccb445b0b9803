// The process heap in huge pages where the system allows them.
#pragma once

#include <cstddef>

namespace kest::host {

// Keeps freed blocks in the C heap: the allocator otherwise gives blocks of
// 128 KiB and more back to the system when they are freed (and trims its
// heaps), so the next such request faults every page in again, and a page
// fault costs tens of microseconds on a virtual machine. Blocks up to 32 MiB
// are served from the heap from then on, and up to 64 MiB of free memory at
// the top of a heap is kept: where the allocator's own sliding thresholds
// end up for a program that frees large blocks.
void keep_large_blocks_in_heap();

// The same, and reserves `bytes` (at least 4 MiB, below 32 MiB) at the top
// of the C heap, marked for transparent huge pages, for the allocations that
// follow (the compiler's above all): each first touch then maps 2 MiB
// instead of 4 KiB. Only touched memory is resident. Does nothing more where
// the system refuses; call once, before the memory is needed.
void reserve_huge_page_heap(std::size_t bytes);

}  // namespace kest::host
