// The vector types of the engine's lane-by-lane paths (GCC and clang vector
// extensions): four floats or 32-bit integers per SSE2 register, and eight
// per AVX2 register where a path is built for that target.
#pragma once

#include <cstdint>

namespace kest::gfx {

using Float4 = float __attribute__((vector_size(16)));
using Int4 = std::int32_t __attribute__((vector_size(16)));
using Float8 = float __attribute__((vector_size(32)));
using Int8 = std::int32_t __attribute__((vector_size(32)));

}  // namespace kest::gfx
