// The functions behind the runtime table (runtime_symbols.hpp), one per row.
// All follow the host C calling convention, never throw and never return
// after a fatal error. std::uint64_t parameters and results are JitValue bits
// unless noted.
#pragma once

#include <cstdint>

namespace kest {

using Word = std::uint64_t;

// Doubles: plain arithmetic, no lock, no allocation.
double kest_f64_add(double a, double b) noexcept;
double kest_f64_sub(double a, double b) noexcept;
double kest_f64_mul(double a, double b) noexcept;
double kest_f64_div(double a, double b) noexcept;
double kest_f64_rem(double a, double b) noexcept;
double kest_f64_neg(double a) noexcept;
Word kest_f64_eq(double a, double b) noexcept;
Word kest_f64_lt(double a, double b) noexcept;
Word kest_f64_gt(double a, double b) noexcept;
Word kest_f64_le(double a, double b) noexcept;
Word kest_f64_ge(double a, double b) noexcept;
double kest_sin(double a) noexcept;
double kest_cos(double a) noexcept;
double kest_sqrt(double a) noexcept;
double kest_abs(double a) noexcept;
double kest_floor(double a) noexcept;
double kest_ceil(double a) noexcept;
double kest_round(double a) noexcept;

// Generic operations on words.
Word kest_add(Word a, Word b) noexcept;
Word kest_sub(Word a, Word b) noexcept;
Word kest_mul(Word a, Word b) noexcept;
Word kest_div(Word a, Word b) noexcept;
Word kest_rem(Word a, Word b) noexcept;
Word kest_neg(Word a, Word ignored) noexcept;
Word kest_eq(Word a, Word b) noexcept;
Word kest_ne(Word a, Word b) noexcept;
Word kest_lt(Word a, Word b) noexcept;
Word kest_le(Word a, Word b) noexcept;
Word kest_gt(Word a, Word b) noexcept;
Word kest_ge(Word a, Word b) noexcept;
Word kest_and(Word a, Word b) noexcept;
Word kest_or(Word a, Word b) noexcept;
Word kest_not(Word a) noexcept;
Word kest_bool_to_u64(std::uint64_t x) noexcept;  // x: a native integer

// Memory and the fatal stop.
std::uint64_t kest_alloc(std::uint64_t size) noexcept;  // an address or 0
Word kest_free(std::uint64_t cell) noexcept;            // cell: a value cell's address or 0
[[noreturn]] Word kest_panic(Word a) noexcept;

// Texts, lists, structs.
Word kest_str_new(std::uint64_t bytes, std::uint64_t length) noexcept;
Word kest_str_len(Word a) noexcept;
Word kest_str_concat(Word a, Word b) noexcept;
Word kest_str_eq(Word a, Word b) noexcept;
Word kest_list_new() noexcept;
Word kest_list_push(Word list, Word x) noexcept;
Word kest_list_get(Word list, Word index) noexcept;
Word kest_list_len(Word list) noexcept;
Word kest_struct_new(std::uint64_t name, std::uint64_t name_len, std::uint64_t values,
                     std::uint64_t count) noexcept;
Word kest_struct_get(Word a, std::uint64_t name, std::uint64_t name_len) noexcept;

// Printing, time and the builtin bridge.
Word kest_print(std::uint64_t text) noexcept;  // text: a zero-terminated string's address or 0
Word kest_print_val(Word a) noexcept;
Word kest_print_newline() noexcept;
Word kest_time_now() noexcept;
Word kest_builtin(std::uint64_t name, std::uint64_t name_len, std::uint64_t args,
                  std::uint64_t count) noexcept;

}  // namespace kest
