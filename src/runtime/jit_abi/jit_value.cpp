#include "runtime/jit_abi/jit_value.hpp"

#include "runtime/jit_abi/jit_cells.hpp"
#include "runtime/jit_abi/jit_guard.hpp"

namespace kest {

namespace {

// `held`: another holder keeps the value, and a cell made for a text or box
// lately may be given again. A list gets a cell of its own at every read: a
// push appends to its list's cell in place, whatever words name that cell,
// so two reads sharing one cell would see each other's pushes.
JitValue encode_value(const Value& v, bool held) {
  auto cell = [&](CellKind kind) {
    if (held) {
      return kind == CellKind::List ? cells::new_held_value(kind, v)
                                    : cells::cell_of_held(kind, v);
    }
    return kind == CellKind::Text ? cells::new_text_value(v) : cells::new_value(kind, v);
  };
  switch (v.kind()) {
    case ValueKind::Number:
      return JitValue::number(v.num());
    case ValueKind::Bool:
      return JitValue::boolean(v.truth());
    case ValueKind::Str:
      if (v.text().empty()) return JitValue::empty_text();
      return JitValue::tagged(JitValue::kTagText, cell(CellKind::Text));
    case ValueKind::List:
      return JitValue::tagged(JitValue::kTagList, cell(CellKind::List));
    // A box cell holds the box itself: reading the word shares it.
    case ValueKind::Ok:
      return JitValue::tagged(JitValue::kTagOk, cell(CellKind::Box));
    case ValueKind::Err:
      return JitValue::tagged(JitValue::kTagErr, cell(CellKind::Box));
    case ValueKind::Unit:
    case ValueKind::Fn:
    case ValueKind::Struct:
    case ValueKind::Variant:
      break;
  }
  return JitValue::unit();
}

Value decode_word(JitValue w) {
  if (w.is_number()) return Value::number(w.as_double());
  std::uint64_t p = w.address();
  switch (w.tag()) {
    case JitValue::kTagFalse:
      return Value::boolean(false);
    case JitValue::kTagTrue:
      return Value::boolean(true);
    case JitValue::kTagText:
      if (p == 0) return Value::str({});
      // Shared, not copied; a constant's cell holds its text like any other.
      if (const Value* t = cells::find_text(p)) return *t;
      break;
    case JitValue::kTagList:
      if (p == 0) return Value::list(ValueList{});
      if (const Value* l = cells::find_value(CellKind::List, p)) return *l;
      break;
    case JitValue::kTagOk:
    case JitValue::kTagErr: {
      const bool ok = w.tag() == JitValue::kTagOk;
      Value inner;
      if (p != 0) {
        const Value* box = cells::find_value(CellKind::Box, p);
        if (box == nullptr) break;
        if (box->kind() == (ok ? ValueKind::Ok : ValueKind::Err)) return *box;
        // The other tag on the cell (a number's bits, read defensively).
        if (box->kind() != ValueKind::Ok && box->kind() != ValueKind::Err) break;
        inner = box->inner();
      }
      return ok ? Value::ok(std::move(inner)) : Value::err(std::move(inner));
    }
    default:
      break;
  }
  return Value::unit();
}

}  // namespace

JitValue JitValue::encode(const Value& v) noexcept {
  return guarded([&] { return encode_value(v, false); });
}

JitValue JitValue::encode_held(const Value& v) noexcept {
  return guarded([&] { return encode_value(v, true); });
}

Value JitValue::decode(JitValue w) noexcept {
  return guarded([&] { return decode_word(w); });
}

JitValue make_constant_text(std::string_view text) noexcept {
  std::uint64_t address = cells::new_text(text);
  cells::pin(address);
  return JitValue::tagged(JitValue::kTagText, address);
}

}  // namespace kest
