// Bytes of heap in use, counted by wrappers of the C allocator that this
// executable puts in front of glibc's. Every allocation of the process goes
// through them, asmjit's zones included.
#pragma once

#include <cstddef>

namespace kest::bench {

std::size_t heap_in_use();
// The most heap in use since the last reset; a reset starts from the bytes
// in use now.
std::size_t heap_peak();
void reset_heap_peak();

}  // namespace kest::bench
