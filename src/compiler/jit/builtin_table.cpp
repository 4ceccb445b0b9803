/*
 * Two constant tables map builtin ids to their compiled forms: one to runtime functions that
 * compiled code calls directly, with a least argument count, the other to number operations. Each
 * lookup scans its table in order and returns a pointer into that static table, or null when the
 * id has no row.
 */
#include "compiler/jit/builtin_table.hpp"

#include <array>

namespace kest::jit {
namespace {

using enum DirectBuiltin;

// Only list_push and list_get need arguments here, two each. list_push with one argument gets no
// direct row and takes the generic builtin call.
constexpr std::array<DirectBuiltinRow, 13> kRows = {{
    {BuiltinId::println, Print, 0},
    {BuiltinId::sin, Sin, 0},
    {BuiltinId::cos, Cos, 0},
    {BuiltinId::abs, Abs, 0},
    {BuiltinId::sqrt, Sqrt, 0},
    {BuiltinId::ceil, Ceil, 0},
    {BuiltinId::floor, Floor, 0},
    {BuiltinId::round, Round, 0},
    {BuiltinId::str_len, Length, 0},
    {BuiltinId::list_new, ListNew, 0},
    {BuiltinId::list_push, ListPush, 2},
    {BuiltinId::list_get, ListGet, 2},
    {BuiltinId::time_now, Clock, 0},
}};

// Pairs a builtin id with the number operation that computes it from number words.
struct NumberBuiltinRow {
  BuiltinId id;
  NumberOp op;
};

constexpr std::array<NumberBuiltinRow, 29> kNumberRows = {{
    {BuiltinId::abs, NumberOp::Abs},       {BuiltinId::arccos, NumberOp::Acos},
    {BuiltinId::arcsin, NumberOp::Asin},   {BuiltinId::arctan, NumberOp::Atan},
    {BuiltinId::cbrt, NumberOp::Cbrt},     {BuiltinId::ceil, NumberOp::Ceil},
    {BuiltinId::cos, NumberOp::Cos},       {BuiltinId::exp, NumberOp::Exp},
    {BuiltinId::floor, NumberOp::Floor},   {BuiltinId::fract, NumberOp::Fract},
    {BuiltinId::log, NumberOp::Log},       {BuiltinId::log10, NumberOp::Log10},
    {BuiltinId::log2, NumberOp::Log2},     {BuiltinId::round, NumberOp::Round},
    {BuiltinId::sign, NumberOp::Sign},     {BuiltinId::sin, NumberOp::Sin},
    {BuiltinId::sqrt, NumberOp::Sqrt},     {BuiltinId::tan, NumberOp::Tan},
    {BuiltinId::tanhf, NumberOp::Tanh},    {BuiltinId::trunc, NumberOp::Trunc},
    {BuiltinId::arctan2, NumberOp::Atan2}, {BuiltinId::hypot, NumberOp::Hypot},
    {BuiltinId::max, NumberOp::Max},       {BuiltinId::min, NumberOp::Min},
    {BuiltinId::pow, NumberOp::Pow},       {BuiltinId::clamp, NumberOp::Clamp},
    {BuiltinId::lerp, NumberOp::Lerp},     {BuiltinId::smoothstep, NumberOp::Smoothstep},
    {BuiltinId::tween, NumberOp::Tween},
}};

}  // namespace

const NumberOp* find_number_builtin(BuiltinId id) {
  for (const NumberBuiltinRow& row : kNumberRows) {
    // The pointer is into a static constexpr table, so it stays valid for the whole run.
    if (row.id == id) return &row.op;
  }
  return nullptr;
}

const DirectBuiltinRow* find_direct_builtin(const BuiltinMatch& match, std::size_t arg_count) {
  // A name the builtin name table does not mark direct never gets a direct row, even when its id
  // is listed here.
  if (!match.direct) return nullptr;
  for (const DirectBuiltinRow& row : kRows) {
    // The first row with the id decides. Too few arguments gives null at once, without looking at
    // later rows.
    if (row.id == match.id) return arg_count >= row.min_args ? &row : nullptr;
  }
  return nullptr;
}

}  // namespace kest::jit
