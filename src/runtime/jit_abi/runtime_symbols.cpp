#include "runtime/jit_abi/runtime_symbols.hpp"

#include <array>

#include "runtime/jit_abi/runtime_functions.hpp"

namespace kest {
namespace {

constexpr ValueType I = ValueType::I64;
constexpr ValueType D = ValueType::F64;

constexpr std::array<ValueType, 0> kNone{};
constexpr std::array kD{D};
constexpr std::array kDD{D, D};
constexpr std::array kI{I};
constexpr std::array kII{I, I};
constexpr std::array kIII{I, I, I};
constexpr std::array kIIII{I, I, I, I};

// The fixed table: name, parameters, result, implementation.
const std::array<RuntimeSymbol, 52> kSymbols{{
    {"__kest_f64_add", kDD, D, reinterpret_cast<const void*>(&kest_f64_add)},
    {"__kest_f64_sub", kDD, D, reinterpret_cast<const void*>(&kest_f64_sub)},
    {"__kest_f64_mul", kDD, D, reinterpret_cast<const void*>(&kest_f64_mul)},
    {"__kest_f64_div", kDD, D, reinterpret_cast<const void*>(&kest_f64_div)},
    {"__kest_f64_rem", kDD, D, reinterpret_cast<const void*>(&kest_f64_rem)},
    {"__kest_f64_neg", kD, D, reinterpret_cast<const void*>(&kest_f64_neg)},
    {"__kest_f64_eq", kDD, I, reinterpret_cast<const void*>(&kest_f64_eq)},
    {"__kest_f64_lt", kDD, I, reinterpret_cast<const void*>(&kest_f64_lt)},
    {"__kest_f64_gt", kDD, I, reinterpret_cast<const void*>(&kest_f64_gt)},
    {"__kest_f64_le", kDD, I, reinterpret_cast<const void*>(&kest_f64_le)},
    {"__kest_f64_ge", kDD, I, reinterpret_cast<const void*>(&kest_f64_ge)},
    {"__kest_sin", kD, D, reinterpret_cast<const void*>(&kest_sin)},
    {"__kest_cos", kD, D, reinterpret_cast<const void*>(&kest_cos)},
    {"__kest_sqrt", kD, D, reinterpret_cast<const void*>(&kest_sqrt)},
    {"__kest_abs", kD, D, reinterpret_cast<const void*>(&kest_abs)},
    {"__kest_floor", kD, D, reinterpret_cast<const void*>(&kest_floor)},
    {"__kest_ceil", kD, D, reinterpret_cast<const void*>(&kest_ceil)},
    {"__kest_round", kD, D, reinterpret_cast<const void*>(&kest_round)},
    {"__kest_add", kII, I, reinterpret_cast<const void*>(&kest_add)},
    {"__kest_sub", kII, I, reinterpret_cast<const void*>(&kest_sub)},
    {"__kest_mul", kII, I, reinterpret_cast<const void*>(&kest_mul)},
    {"__kest_div", kII, I, reinterpret_cast<const void*>(&kest_div)},
    {"__kest_rem", kII, I, reinterpret_cast<const void*>(&kest_rem)},
    {"__kest_neg", kII, I, reinterpret_cast<const void*>(&kest_neg)},
    {"__kest_eq", kII, I, reinterpret_cast<const void*>(&kest_eq)},
    {"__kest_ne", kII, I, reinterpret_cast<const void*>(&kest_ne)},
    {"__kest_lt", kII, I, reinterpret_cast<const void*>(&kest_lt)},
    {"__kest_le", kII, I, reinterpret_cast<const void*>(&kest_le)},
    {"__kest_gt", kII, I, reinterpret_cast<const void*>(&kest_gt)},
    {"__kest_ge", kII, I, reinterpret_cast<const void*>(&kest_ge)},
    {"__kest_and", kII, I, reinterpret_cast<const void*>(&kest_and)},
    {"__kest_or", kII, I, reinterpret_cast<const void*>(&kest_or)},
    {"__kest_not", kI, I, reinterpret_cast<const void*>(&kest_not)},
    {"__kest_bool_to_u64", kI, I, reinterpret_cast<const void*>(&kest_bool_to_u64)},
    {"__kest_alloc", kI, I, reinterpret_cast<const void*>(&kest_alloc)},
    {"__kest_free", kI, I, reinterpret_cast<const void*>(&kest_free)},
    {"__kest_panic", kI, I, reinterpret_cast<const void*>(&kest_panic)},
    {"__kest_str_new", kII, I, reinterpret_cast<const void*>(&kest_str_new)},
    {"__kest_str_len", kI, I, reinterpret_cast<const void*>(&kest_str_len)},
    {"__kest_str_concat", kII, I, reinterpret_cast<const void*>(&kest_str_concat)},
    {"__kest_str_eq", kII, I, reinterpret_cast<const void*>(&kest_str_eq)},
    {"__kest_list_new", kNone, I, reinterpret_cast<const void*>(&kest_list_new)},
    {"__kest_list_push", kII, I, reinterpret_cast<const void*>(&kest_list_push)},
    {"__kest_list_get", kII, I, reinterpret_cast<const void*>(&kest_list_get)},
    {"__kest_list_len", kI, I, reinterpret_cast<const void*>(&kest_list_len)},
    {"__kest_struct_new", kIIII, I, reinterpret_cast<const void*>(&kest_struct_new)},
    {"__kest_struct_get", kIII, I, reinterpret_cast<const void*>(&kest_struct_get)},
    {"__kest_print", kI, I, reinterpret_cast<const void*>(&kest_print)},
    {"__kest_print_val", kI, I, reinterpret_cast<const void*>(&kest_print_val)},
    {"__kest_print_newline", kNone, I, reinterpret_cast<const void*>(&kest_print_newline)},
    {"__kest_time_now", kNone, I, reinterpret_cast<const void*>(&kest_time_now)},
    {"__kest_builtin", kIIII, I, reinterpret_cast<const void*>(&kest_builtin)},
}};

}  // namespace

std::span<const RuntimeSymbol> runtime_symbols() noexcept { return kSymbols; }

const RuntimeSymbol* find_runtime_symbol(std::string_view name) noexcept {
  for (const RuntimeSymbol& s : kSymbols) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

}  // namespace kest
