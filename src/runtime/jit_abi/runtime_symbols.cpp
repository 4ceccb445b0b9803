/*
 * Builds the table of runtime functions at compile time by expanding each row of
 * runtime_functions.inc through a macro. Each row's parameter and result types come from the
 * function's own C++ signature through Shape, so a signature with any type but double or
 * std::uint64_t fails to compile.
 */
#include "runtime/jit_abi/runtime_symbols.hpp"

#include <array>
#include <type_traits>

#include "runtime/jit_abi/runtime_functions.hpp"

namespace kest {
namespace {

template <typename T>
constexpr ValueType value_type() {
  static_assert(std::is_same_v<T, double> || std::is_same_v<T, std::uint64_t>,
                "a runtime function passes doubles and 64-bit integers only");
  return std::is_same_v<T, double> ? ValueType::F64 : ValueType::I64;
}

// The parameter and result types of a runtime function, from its C++ type.
template <typename Fn>
struct Shape;
template <typename R, typename... A>
struct Shape<R (*)(A...) noexcept> {
  static constexpr std::array<ValueType, sizeof...(A)> kParams{value_type<A>()...};
  static constexpr ValueType kResult = value_type<R>();
};

// The row's listed result and params are ignored here; the types come from the function itself.
#define KEST_RUNTIME_FUNCTION(id, symbol, function, result, params)                  \
  {symbol, Shape<decltype(&function)>::kParams, Shape<decltype(&function)>::kResult, \
   reinterpret_cast<const void*>(&function)},
const std::array<RuntimeSymbol, kRuntimeFunctionCount> kSymbols{{
#include "runtime/jit_abi/runtime_functions.inc"
}};
#undef KEST_RUNTIME_FUNCTION

}  // namespace

std::span<const RuntimeSymbol> runtime_symbols() noexcept { return kSymbols; }

const RuntimeSymbol& runtime_symbol(RuntimeFn id) noexcept {
  // Indexing by id works because the enum and this array expand the same rows in the same order.
  return kSymbols[static_cast<std::size_t>(id)];
}

const RuntimeSymbol* find_runtime_symbol(std::string_view name) noexcept {
  // A linear scan over the rows; the first row with that name wins.
  for (const RuntimeSymbol& s : kSymbols) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

}  // namespace kest
