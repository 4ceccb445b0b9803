// The dynamic value of the language and the flows that stop evaluation.
//
// Every heap-held variant is immutable and shared by reference count, so
// copying a value is O(1); only lists change, and a list is made private
// (copied when shared) before any change, so a change made through one value
// is never visible through another.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/rc.hpp"
#include "runtime/scope.hpp"
#include "runtime/text_positions.hpp"
#include "syntax/ast.hpp"

namespace kest {

class Value;
using ValueList = std::vector<Value>;

enum class ValueKind : std::uint8_t { Str, Number, Bool, Unit, List, Ok, Err, Fn, Struct, Variant };

struct StrObj : RcObject {
  std::string text;
  // What positional reads learned of the text; reset when it changes in place.
  mutable TextPositions positions;
  explicit StrObj(std::string t) : text(std::move(t)) {}
};
struct ListObj;     // the shared sequence of a list
struct BoxObj;      // Ok / Err payload
struct FnObj;       // parameters, body, captured scope
struct StructObj;   // name and ordered fields
struct VariantObj;  // enum name, variant name, payload

class Value {
 public:
  Value() : kind_(ValueKind::Unit) { u_.num = 0; }
  static Value unit() { return Value(); }
  static Value number(double d) {
    Value v;
    v.kind_ = ValueKind::Number;
    v.u_.num = d;
    return v;
  }
  static Value boolean(bool b) {
    Value v;
    v.kind_ = ValueKind::Bool;
    v.u_.b = b;
    return v;
  }
  static Value str(std::string text);
  static Value list(ValueList items);
  static Value list(Rc<ListObj> l);
  static Value ok(Value inner);
  static Value err(Value inner);
  static Value fn(std::vector<std::string> params, std::shared_ptr<const Block> body,
                  ScopeMap captured);
  static Value make_struct(std::string name, std::vector<std::pair<std::string, Value>> fields);
  static Value variant(std::string enum_name, std::string variant, ValueList payload);

  Value(const Value& o) : kind_(o.kind_), u_(o.u_) { retain(); }
  Value(Value&& o) noexcept : kind_(o.kind_), u_(o.u_) {
    o.kind_ = ValueKind::Unit;
    o.u_.obj = nullptr;
  }
  [[gnu::always_inline]] Value& operator=(const Value& o) {
    if (!o.counted() && !counted()) {
      kind_ = o.kind_;
      u_ = o.u_;
      return *this;
    }
    Value tmp(o);
    swap(tmp);
    return *this;
  }
  [[gnu::always_inline]] Value& operator=(Value&& o) noexcept {
    // Take `o` first: it may live inside the value this one releases.
    const ValueKind kind = o.kind_;
    const auto u = o.u_;
    o.kind_ = ValueKind::Unit;
    o.u_.obj = nullptr;
    if (kind_ != ValueKind::Number && kind_ != ValueKind::Bool && kind_ != ValueKind::Unit)
      release();
    kind_ = kind;
    u_ = u;
    return *this;
  }
  [[gnu::always_inline]] ~Value() {
    if (kind_ != ValueKind::Number && kind_ != ValueKind::Bool && kind_ != ValueKind::Unit)
      release();
  }
  // What assigning Value::number(d) does, without the temporary.
  [[gnu::always_inline]] void set_number(double d) {
    if (kind_ != ValueKind::Number && kind_ != ValueKind::Bool && kind_ != ValueKind::Unit)
      release();
    kind_ = ValueKind::Number;
    u_.num = d;
  }
  void swap(Value& o) noexcept {
    std::swap(kind_, o.kind_);
    std::swap(u_, o.u_);
  }

  ValueKind kind() const { return kind_; }
  bool is(ValueKind k) const { return kind_ == k; }
  bool is_number() const { return kind_ == ValueKind::Number; }
  bool is_str() const { return kind_ == ValueKind::Str; }
  bool is_list() const { return kind_ == ValueKind::List; }

  // Accessors: valid only for the matching kind.
  double num() const { return u_.num; }
  bool truth() const { return u_.b; }
  const std::string& text() const { return static_cast<const StrObj*>(u_.obj)->text; }
  const StrObj& str_obj() const { return *static_cast<const StrObj*>(u_.obj); }
  const ValueList& items() const;
  // The text for changing in place when this value is its only holder; null otherwise.
  // What the text remembered of its positions is forgotten here.
  std::string* unique_text() {
    if (kind_ != ValueKind::Str || u_.obj->refs != 1) return nullptr;
    auto* s = static_cast<StrObj*>(u_.obj);
    s->positions.reset();
    return &s->text;
  }
  // The list's elements for changing: copies the sequence first when it is
  // shared, with room for `room` more items (a push copies only once).
  [[gnu::always_inline]] ValueList& items_mut(std::size_t room = 0) {
    if (u_.obj->refs > 1) [[unlikely]]
      return items_copied(room);
    return items_unshared();
  }
  // Whether this value is the only holder of its counted object (false for
  // numbers, booleans and unit, which hold none).
  bool sole_holder() const { return counted() && u_.obj != nullptr && u_.obj->refs == 1; }
  const Value& inner() const;  // Ok / Err
  const FnObj& fn() const;
  const StructObj& strct() const;
  const VariantObj& var() const;

  // False for "", 0, -0, false, unit, [], and every Err; true otherwise (NaN too).
  bool is_truthy() const;

  // The display form (what scripts see) and the debug form (used in messages).
  std::string to_display_string() const;
  void fmt_display(std::string& out) const;
  std::string to_debug_string() const;
  void fmt_debug(std::string& out) const;

 private:
  // Whether the value holds a counted object.
  bool counted() const {
    return kind_ != ValueKind::Number && kind_ != ValueKind::Bool && kind_ != ValueKind::Unit;
  }
  ValueList& items_copied(std::size_t room);
  ValueList& items_unshared();
  void retain() const {
    if (kind_ != ValueKind::Number && kind_ != ValueKind::Bool && kind_ != ValueKind::Unit &&
        u_.obj != nullptr)
      ++u_.obj->refs;
  }
  void release();

  ValueKind kind_;
  union {
    double num;
    bool b;
    RcObject* obj;
  } u_;
};

struct ListObj : RcObject {
  ValueList items;
  ListObj() = default;
  explicit ListObj(ValueList v) : items(std::move(v)) {}
};
struct BoxObj : RcObject {
  Value inner;
  explicit BoxObj(Value v) : inner(std::move(v)) {}
};
struct FnObj : RcObject {
  std::vector<std::string> params;
  std::vector<Symbol> param_symbols;  // interned params, same order
  std::shared_ptr<const Block> body;
  ScopeMap captured;
  // The slots of the body with the parameters, made on first call.
  mutable std::shared_ptr<const FrameLayout> layout;
};
struct StructObj : RcObject {
  std::string name;
  std::vector<std::pair<std::string, Value>> fields;
};
struct VariantObj : RcObject {
  std::string enum_name;
  std::string variant;
  ValueList payload;
};

inline const ValueList& Value::items() const { return static_cast<const ListObj*>(u_.obj)->items; }
inline ValueList& Value::items_unshared() { return static_cast<ListObj*>(u_.obj)->items; }
inline const Value& Value::inner() const { return static_cast<const BoxObj*>(u_.obj)->inner; }
inline const FnObj& Value::fn() const { return *static_cast<const FnObj*>(u_.obj); }
inline const StructObj& Value::strct() const { return *static_cast<const StructObj*>(u_.obj); }
inline const VariantObj& Value::var() const { return *static_cast<const VariantObj*>(u_.obj); }

void debug_format_value_list(std::string& out, const ValueList& values);

// Gives full items room for at least one more. Once the items take
// megabytes, their new room is asked for in huge pages, so that filling it
// costs few page faults.
void grow_items(ValueList& items);

// Appends an item to a list's items.
inline void push_item(ValueList& items, Value item) {
  if (items.size() == items.capacity()) grow_items(items);
  items.push_back(std::move(item));
}

// Everything evaluation can produce instead of a value.
struct Flow {
  enum class Kind : std::uint8_t { Return, Error, Break };
  Kind kind = Kind::Error;
  Value value;          // Return
  std::string message;  // Error: an English message text

  static Flow error(std::string m) { return Flow{Kind::Error, Value(), std::move(m)}; }
  static Flow ret(Value v) { return Flow{Kind::Return, std::move(v), {}}; }
  static Flow brk() { return Flow{Kind::Break, Value(), {}}; }
  bool is_error() const { return kind == Kind::Error; }
};

// The longest text that joining texts builds (text `+`, repeat, replace,
// join) instead of exhausting memory. Past it text `+` fails (it would
// otherwise lose what the text held); the builders give the empty text.
inline constexpr std::size_t kMaxTextBytes = std::size_t{1} << 30;

// The message of a text `+` of `front` and `back` bytes past kMaxTextBytes.
std::string text_too_long_message(std::size_t front, std::size_t back);

// Ends a flow out of line, so that results without one end in a test.
struct FlowDelete {
  void operator()(Flow* flow) const noexcept;
};

// Either a value or a flow. Also the result of a call by name.
class EvalResult {
 public:
  EvalResult() = default;
  EvalResult(Value v) : value_(std::move(v)) {}
  EvalResult(Flow f) : flow_(new Flow(std::move(f))) {}
  EvalResult(EvalResult&&) noexcept = default;
  [[gnu::always_inline]] EvalResult& operator=(EvalResult&& o) noexcept {
    value_ = std::move(o.value_);
    flow_ = std::move(o.flow_);
    return *this;
  }
  [[gnu::always_inline]] ~EvalResult() {}

  bool ok() const { return !flow_; }
  bool is_flow() const { return static_cast<bool>(flow_); }
  Value& value() { return value_; }
  const Value& value() const { return value_; }
  Flow& flow() { return *flow_; }
  const Flow& flow() const { return *flow_; }
  Value take_value() { return std::move(value_); }
  Flow take_flow() { return std::move(*flow_); }

 private:
  Value value_;
  std::unique_ptr<Flow, FlowDelete> flow_;
};
using CallResult = EvalResult;

inline EvalResult error_result(std::string message) { return Flow::error(std::move(message)); }

// Number conversion: a Number as is, a Str parsed as a decimal number;
// fails with "cannot convert '{}' to number" or "expected number, got {}".
EvalResult as_number(const Value& v);
// The same, writing the number to `out`; returns the error flow on failure.
std::optional<Flow> to_number(const Value& v, double& out);

// Saturating conversions of a number to an index or a count; never fail.
[[gnu::always_inline]] inline std::uint64_t to_index(double d) {
  constexpr double kTwoTo63 = 9223372036854775808.0;
  constexpr double kTwoTo64 = 18446744073709551616.0;
  if (d >= 0 && d < kTwoTo63) return static_cast<std::uint64_t>(static_cast<std::int64_t>(d));
  if (std::isnan(d) || d < 0) return 0;
  if (d >= kTwoTo64) return ~std::uint64_t{0};
  return static_cast<std::uint64_t>(d);
}
std::int64_t to_count(double d);

// The thirteen two-operand operators; `op` uses the InfixOp codes.
EvalResult binary_op(InfixOp op, Value left, Value right);

// Numbers compare equal within 1e-12.
inline bool numbers_equal(double a, double b) { return std::fabs(a - b) < 1e-12; }

// An operator on two numbers, as binary_op computes it; false for And and Or,
// which binary_op answers.
[[gnu::always_inline]] inline bool number_op(InfixOp op, double a, double b, Value& out) {
  switch (op) {
    case InfixOp::Add:
      out = Value::number(a + b);
      return true;
    case InfixOp::Sub:
      out = Value::number(a - b);
      return true;
    case InfixOp::Mul:
      out = Value::number(a * b);
      return true;
    case InfixOp::Div:
      out = Value::number(a / b);
      return true;
    case InfixOp::Rem:
      out = Value::number(std::fmod(a, b));
      return true;
    case InfixOp::Eq:
      out = Value::boolean(numbers_equal(a, b));
      return true;
    case InfixOp::Ne:
      out = Value::boolean(!numbers_equal(a, b));
      return true;
    case InfixOp::Lt:
      out = Value::boolean(a < b);
      return true;
    case InfixOp::Gt:
      out = Value::boolean(a > b);
      return true;
    case InfixOp::Le:
      out = Value::boolean(a <= b);
      return true;
    case InfixOp::Ge:
      out = Value::boolean(a >= b);
      return true;
    default:
      return false;
  }
}

// Structural equality of `==` (numbers within 1e-12; lists, results, structs
// and variants compared part by part; function values never equal).
bool values_equal(const Value& a, const Value& b);

// The value of a text literal, kept in its syntax node so that evaluating the
// literal again shares one text instead of copying it.
struct TextLiteral {
  explicit TextLiteral(Value v) : value(std::move(v)) {}
  Value value;
};

}  // namespace kest
