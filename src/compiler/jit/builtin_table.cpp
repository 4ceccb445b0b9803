#include "compiler/jit/builtin_table.hpp"

#include <array>

namespace kest::jit {
namespace {

using enum DirectBuiltin;

constexpr std::array<DirectBuiltinRow, 39> kRows = {{
    {"print", Print, 0},
    {"println", Print, 0},
    {"印", Print, 0},
    {"打印", Print, 0},
    {"印刷", Print, 0},
    {"พิมพ์", Print, 0},
    {"sin", Sin, 0},
    {"cos", Cos, 0},
    {"abs", Abs, 0},
    {"sqrt", Sqrt, 0},
    {"ceil", Ceil, 0},
    {"floor", Floor, 0},
    {"round", Round, 0},
    {"len", Length, 0},
    {"str_len", Length, 0},
    {"长度", Length, 0},
    {"長さ", Length, 0},
    {"길이", Length, 0},
    {"ความยาว", Length, 0},
    {"list_new", ListNew, 0},
    {"새목록", ListNew, 0},
    {"新建列表", ListNew, 0},
    {"新規リスト", ListNew, 0},
    {"รายการใหม่", ListNew, 0},
    {"list_push", ListPush, 2},
    {"列表添加", ListPush, 2},
    {"목록추가", ListPush, 2},
    {"リスト追加", ListPush, 2},
    {"เพิ่มรายการ", ListPush, 2},
    {"list_get", ListGet, 2},
    {"取元素", ListGet, 2},
    {"要素取得", ListGet, 2},
    {"요소가져오기", ListGet, 2},
    {"รับรายการ", ListGet, 2},
    {"time_now", Clock, 0},
    {"当前时间", Clock, 0},
    {"経過時間", Clock, 0},
    {"현재시간", Clock, 0},
    {"เวลาปัจจุบัน", Clock, 0},
}};

}  // namespace

const DirectBuiltinRow* find_direct_builtin(std::string_view name, std::size_t arg_count) {
  for (const DirectBuiltinRow& row : kRows) {
    if (row.name == name) return arg_count >= row.min_args ? &row : nullptr;
  }
  return nullptr;
}

}  // namespace kest::jit
