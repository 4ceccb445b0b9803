// The fixed table of the 52 functions that compiled code calls: name,
// parameter types, result type and the address of the implementation. Every
// function uses the host's C calling convention; an I64 value is a JitValue
// word unless the function documents otherwise.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kest {

enum class ValueType : std::uint8_t { I64, F64 };

struct RuntimeSymbol {
  std::string_view name;
  std::span<const ValueType> params;
  ValueType result;
  const void* address;
};

// All 52 rows, in their fixed order.
std::span<const RuntimeSymbol> runtime_symbols() noexcept;

// The row of that name, or null.
const RuntimeSymbol* find_runtime_symbol(std::string_view name) noexcept;

}  // namespace kest
