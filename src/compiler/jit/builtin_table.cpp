#include "compiler/jit/builtin_table.hpp"

#include <array>

namespace kest::jit {
namespace {

using enum DirectBuiltin;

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

}  // namespace

const DirectBuiltinRow* find_direct_builtin(const BuiltinMatch& match, std::size_t arg_count) {
  if (!match.direct) return nullptr;
  for (const DirectBuiltinRow& row : kRows) {
    if (row.id == match.id) return arg_count >= row.min_args ? &row : nullptr;
  }
  return nullptr;
}

}  // namespace kest::jit
