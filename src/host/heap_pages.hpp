// The process heap in huge pages where the system allows them.
#pragma once

#include <cstddef>

namespace kest::host {

// Reserves `bytes` at the top of the C heap, marked for transparent huge
// pages, for the allocations that follow (the compiler's above all): each
// first touch then maps 2 MiB instead of 4 KiB, and a page fault costs tens
// of microseconds on a virtual machine. Only touched memory is resident.
// `bytes` is at least 4 MiB and below 32 MiB. Large allocations are served
// from the heap from then on, up to 32 MiB (where the allocator's sliding
// threshold would end up for a program that frees large blocks). Does
// nothing where the system refuses; call once, before the memory is needed.
void reserve_huge_page_heap(std::size_t bytes);

}  // namespace kest::host
