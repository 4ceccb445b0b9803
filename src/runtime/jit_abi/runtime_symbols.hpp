// The fixed table of the 53 functions that compiled code calls: name,
// parameter types, result type and the address of the implementation, one
// row of runtime_functions.inc each. Every function uses the host's C
// calling convention; an I64 value is a JitValue word unless the function
// documents otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kest {

enum class ValueType : std::uint8_t { I64, F64 };

// The runtime functions by row, for the code generator's calls.
enum class RuntimeFn : std::uint8_t {
#define KEST_RUNTIME_FUNCTION(id, symbol, function, result, params) id,
#include "runtime/jit_abi/runtime_functions.inc"
#undef KEST_RUNTIME_FUNCTION
};

inline constexpr std::size_t kRuntimeFunctionCount = 0
#define KEST_RUNTIME_FUNCTION(id, symbol, function, result, params) +1
#include "runtime/jit_abi/runtime_functions.inc"
#undef KEST_RUNTIME_FUNCTION
    ;

struct RuntimeSymbol {
  std::string_view name;
  std::span<const ValueType> params;
  ValueType result;
  const void* address;
};

// All 53 rows, in their fixed order.
std::span<const RuntimeSymbol> runtime_symbols() noexcept;

// The row of that function.
const RuntimeSymbol& runtime_symbol(RuntimeFn id) noexcept;

// The row of that name, or null.
const RuntimeSymbol* find_runtime_symbol(std::string_view name) noexcept;

}  // namespace kest
