// Value construction, release, list privatisation, truth and number conversion.
#include "runtime/value.hpp"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>

#include <fmt/format.h>

#include "runtime/small_stack.hpp"

namespace kest {

namespace {

bool holds_object(ValueKind k) {
  return k != ValueKind::Number && k != ValueKind::Bool && k != ValueKind::Unit;
}

// Objects of these kinds may hold further values, so freeing one can start a
// chain of further frees.
bool holds_values(ValueKind k) { return holds_object(k) && k != ValueKind::Str; }

}  // namespace

Value Value::str(std::string text) {
  Value v;
  v.kind_ = ValueKind::Str;
  v.u_.obj = new StrObj(std::move(text));
  return v;
}

Value Value::list(ValueList items) {
  Value v;
  v.kind_ = ValueKind::List;
  v.u_.obj = new ListObj(std::move(items));
  return v;
}

Value Value::list(Rc<ListObj> l) {
  if (!l) return list(ValueList{});
  Value v;
  v.kind_ = ValueKind::List;
  v.u_.obj = l.get();
  ++l->refs;  // `l` drops its own reference when it goes out of scope
  return v;
}

Value Value::ok(Value inner) {
  Value v;
  v.kind_ = ValueKind::Ok;
  v.u_.obj = new BoxObj(std::move(inner));
  return v;
}

Value Value::err(Value inner) {
  Value v;
  v.kind_ = ValueKind::Err;
  v.u_.obj = new BoxObj(std::move(inner));
  return v;
}

Value Value::fn(std::vector<std::string> params, std::shared_ptr<const Block> body,
                ScopeMap captured) {
  auto* obj = new FnObj();
  obj->params = std::move(params);
  obj->param_symbols.reserve(obj->params.size());
  for (const auto& p : obj->params) obj->param_symbols.push_back(intern(p));
  obj->body = std::move(body);
  obj->captured = std::move(captured);
  Value v;
  v.kind_ = ValueKind::Fn;
  v.u_.obj = obj;
  return v;
}

Value Value::make_struct(std::string name, std::vector<std::pair<std::string, Value>> fields) {
  auto* obj = new StructObj();
  obj->name = std::move(name);
  obj->fields = std::move(fields);
  Value v;
  v.kind_ = ValueKind::Struct;
  v.u_.obj = obj;
  return v;
}

Value Value::variant(std::string enum_name, std::string variant, ValueList payload) {
  auto* obj = new VariantObj();
  obj->enum_name = std::move(enum_name);
  obj->variant = std::move(variant);
  obj->payload = std::move(payload);
  Value v;
  v.kind_ = ValueKind::Variant;
  v.u_.obj = obj;
  return v;
}

// The loops over a list's items, in copying and freeing a list, start a
// 64-byte block of code, so that each fits in one fetch block of the
// processor wherever the linker puts the function: placed across two, the
// copy of a long list ran a tenth slower in one program than in another.
#if defined(__GNUC__) && !defined(__clang__)
#define KEST_ALIGNED_LOOPS [[gnu::optimize("align-loops=64")]]
#else
#define KEST_ALIGNED_LOOPS
#endif

// Frees the objects whose count reaches zero with an explicit work list
// instead of recursion, so a result nested a hundred thousand deep is freed
// without exhausting the stack.
KEST_ALIGNED_LOOPS void Value::release() {
  if (!holds_object(kind_) || u_.obj == nullptr) return;
  RcObject* obj = u_.obj;
  ValueKind kind = kind_;
  kind_ = ValueKind::Unit;
  u_.num = 0;
  if (--obj->refs != 0) return;
  if (kind == ValueKind::Str) {  // the common case holds no values: nothing to walk
    delete static_cast<StrObj*>(obj);
    return;
  }

  // Every child that holds further values is moved out before its holder is
  // deleted, so the holder's destructor never frees a child (the same child
  // may be held twice by one holder, so a count above one is no guarantee);
  // the children are freed from here.
  SmallStack<Value, 8> pending;
  auto has_parts = [](const Value& c) { return holds_values(c.kind_); };
  for (;;) {
    switch (kind) {
      case ValueKind::Str:
        delete static_cast<StrObj*>(obj);
        break;
      case ValueKind::List: {
        auto* l = static_cast<ListObj*>(obj);
        for (Value& c : l->items)
          if (has_parts(c)) pending.push(std::move(c));
        delete l;
        break;
      }
      case ValueKind::Ok:
      case ValueKind::Err: {
        auto* b = static_cast<BoxObj*>(obj);
        if (has_parts(b->inner)) pending.push(std::move(b->inner));
        delete b;
        break;
      }
      case ValueKind::Fn: {
        auto* f = static_cast<FnObj*>(obj);
        // The scope hands out read-only values, so they are copied out
        // instead; the copies keep them alive while the scope is deleted.
        f->captured.for_each([&](Symbol, const Value& c) {
          if (has_parts(c)) pending.push(c);
        });
        delete f;
        break;
      }
      case ValueKind::Struct: {
        auto* s = static_cast<StructObj*>(obj);
        for (auto& field : s->fields)
          if (has_parts(field.second)) pending.push(std::move(field.second));
        delete s;
        break;
      }
      case ValueKind::Variant: {
        auto* var = static_cast<VariantObj*>(obj);
        for (Value& c : var->payload)
          if (has_parts(c)) pending.push(std::move(c));
        delete var;
        break;
      }
      default:
        break;
    }

    // Next object to free; values still shared elsewhere are just dropped.
    for (;;) {
      if (pending.empty()) return;
      Value next = pending.pop();
      if (next.u_.obj->refs != 1) continue;
      obj = next.u_.obj;
      kind = next.kind_;
      next.kind_ = ValueKind::Unit;
      next.u_.num = 0;
      obj->refs = 0;
      break;
    }
  }
}

KEST_ALIGNED_LOOPS ValueList& Value::items_copied(std::size_t room) {
  auto* l = static_cast<ListObj*>(u_.obj);
  ListObj* copy = nullptr;
  if (room == 0) {
    copy = new ListObj(l->items);
  } else {
    auto made = std::make_unique<ListObj>();
    made->items.reserve(l->items.size() + room);
    made->items.insert(made->items.end(), l->items.begin(), l->items.end());
    copy = made.release();  // owned by this value from here on
  }
  --l->refs;  // still held by another value, so never freed here
  u_.obj = copy;
  return copy->items;
}

bool Value::is_truthy() const {
  switch (kind_) {
    case ValueKind::Str:
      return !text().empty();
    case ValueKind::Number:
      return u_.num != 0;  // NaN is unequal to 0, so truthy
    case ValueKind::Bool:
      return u_.b;
    case ValueKind::Unit:
      return false;
    case ValueKind::List:
      return !items().empty();
    case ValueKind::Err:
      return false;
    case ValueKind::Ok:
    case ValueKind::Fn:
    case ValueKind::Struct:
    case ValueKind::Variant:
      return true;
  }
  return true;
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool equals_ignoring_case(std::string_view s, std::string_view lower_word) {
  if (s.size() != lower_word.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_word[i]) return false;
  }
  return true;
}

// The decimal forms a text may take to be read as a number:
//   [+-] (digits [. digits*] | . digits) [(e|E) [+-] digits]
//   [+-] (inf | infinity | nan), any letter case
// On success `decimal_exponent` receives (roughly, saturated) the power of
// ten just above the value, used to tell overflow from underflow.
bool is_number_text(std::string_view s, long& decimal_exponent) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::string_view rest = s.substr(i);
  if (equals_ignoring_case(rest, "inf") || equals_ignoring_case(rest, "infinity") ||
      equals_ignoring_case(rest, "nan"))
    return true;

  long int_digits = 0, frac_digits = 0, leading_zeros = 0;
  bool seen_nonzero = false;
  for (; i < s.size() && is_digit(s[i]); ++i, ++int_digits) {
    if (s[i] != '0') seen_nonzero = true;
    if (!seen_nonzero) ++leading_zeros;
  }
  if (i < s.size() && s[i] == '.') {
    for (++i; i < s.size() && is_digit(s[i]); ++i, ++frac_digits) {
      if (s[i] != '0') seen_nonzero = true;
      if (!seen_nonzero) ++leading_zeros;
    }
  }
  if (int_digits == 0 && frac_digits == 0) return false;

  long exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i == s.size() || !is_digit(s[i])) return false;
    for (; i < s.size() && is_digit(s[i]); ++i)
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (s[i] - '0');
    if (negative) exponent = -exponent;
  }
  if (i != s.size()) return false;
  decimal_exponent = int_digits - leading_zeros + exponent;
  return true;
}

}  // namespace

void FlowDelete::operator()(Flow* flow) const noexcept { delete flow; }

std::optional<Flow> to_number(const Value& v, double& out) {
  if (v.is_number()) {
    out = v.num();
    return std::nullopt;
  }
  if (!v.is_str()) return Flow::error(fmt::format("expected number, got {}", v.to_debug_string()));

  const std::string& s = v.text();
  long decimal_exponent = 0;
  if (!is_number_text(s, decimal_exponent))
    return Flow::error(fmt::format("cannot convert '{}' to number", s));
  // The reader takes no leading plus sign.
  const char* first = s.data() + (!s.empty() && s[0] == '+');
  const char* last = s.data() + s.size();
  double d = 0;
  auto res = std::from_chars(first, last, d, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    // Beyond the double range: rounds to an infinity or to zero.
    d = decimal_exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    if (*first == '-') d = -d;
  } else if (res.ec != std::errc() || res.ptr != last) {
    return Flow::error(fmt::format("cannot convert '{}' to number", s));
  }
  out = d;
  return std::nullopt;
}

EvalResult as_number(const Value& v) {
  double d = 0;
  if (auto failure = to_number(v, d)) return std::move(*failure);
  return Value::number(d);
}

std::int64_t to_count(double d) {
  constexpr double kTwoTo63 = 9223372036854775808.0;
  if (std::isnan(d)) return 0;
  if (d >= kTwoTo63) return std::numeric_limits<std::int64_t>::max();
  if (d < -kTwoTo63) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}

}  // namespace kest
