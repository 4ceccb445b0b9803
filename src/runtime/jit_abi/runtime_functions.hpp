// The functions behind the runtime table (runtime_symbols.hpp), declared from
// its rows (runtime_functions.inc). All follow the host C calling convention,
// never throw and never return after a fatal error.
#pragma once

#include <cstdint>

namespace kest {

using Word = std::uint64_t;  // a JitValue word

#define KEST_RUNTIME_FUNCTION(id, symbol, function, result, params) result function params noexcept;
#include "runtime/jit_abi/runtime_functions.inc"
#undef KEST_RUNTIME_FUNCTION

}  // namespace kest
