// List builtins. A list argument that is missing or not a list gives each
// builtin's neutral result. Lists change by copy: a builtin that returns a
// changed list copies the items only when the caller still shares them.
#include <algorithm>
#include <cstring>

#include "builtins/args.hpp"
#include "builtins/family.hpp"

namespace kest::builtins {
namespace {

// A joined text longer than this is not built; the join answers "".
constexpr std::size_t kMaxJoinedTextBytes = kMaxTextBytes;

bool has_list(const ValueList& args) { return !args.empty() && args[0].is_list(); }

// The function argument; Unit when missing, which call_value then refuses.
Value callback(const ValueList& args) { return args.size() > 1 ? args[1] : Value::unit(); }

// Calls the function on a copy of each item in order; `keep` sees each result.
// The first failing call ends the walk with its flow.
template <class Keep>
std::optional<Flow> each_result(Interpreter& in, const ValueList& args, Keep keep) {
  Value list = args[0];  // holds the items while script code runs
  Value fn = callback(args);
  for (const Value& item : list.items()) {
    ValueList call_args;
    call_args.push_back(item);
    EvalResult r = in.call_value(fn, std::move(call_args));
    if (r.is_flow()) return r.take_flow();
    if (!keep(item, r.take_value())) break;
  }
  return std::nullopt;
}

bool is_true(const Value& v) { return v.is(ValueKind::Bool) && v.truth(); }

CallResult list_new(Interpreter&, std::string_view, ValueList&, std::uint8_t) {
  return Value::list(ValueList{});
}

CallResult vec_from(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  if (has_list(args)) return std::move(args[0]);  // the same list, shared
  return Value::list(std::move(args));
}

CallResult list_push(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  Value item = args.size() > 1 ? std::move(args[1]) : Value::unit();
  if (!has_list(args)) {
    ValueList one;
    one.push_back(std::move(item));
    return Value::list(std::move(one));
  }
  Value list = std::move(args[0]);
  push_item(list.items_mut(1), std::move(item));
  return list;
}

CallResult list_get(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  double d = 0;
  if (auto f = arg_number(args, 1, 0, d)) return std::move(*f);
  std::uint64_t i = to_index(d);
  if (!has_list(args) || i >= args[0].items().size()) return Value::str("");
  return args[0].items()[i];
}

CallResult list_set(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  double d = 0;
  if (auto f = arg_number(args, 1, 0, d)) return std::move(*f);
  std::uint64_t i = to_index(d);
  if (!has_list(args)) return Value::list(ValueList{});
  Value list = std::move(args[0]);
  if (i < list.items().size()) list.items_mut()[i] = args.size() > 2 ? args[2] : Value::unit();
  return list;
}

// The first Number item, replaced only by one that is strictly better; a
// leading NaN therefore stays, later NaNs never win.
template <class Better>
CallResult list_extreme(ValueList& args, Better better) {
  double result = 0;
  if (auto f = arg_number(args, 1, 0, result)) return std::move(*f);
  if (!has_list(args)) return Value::number(result);
  bool seen = false;
  for (const Value& v : args[0].items()) {
    if (!v.is_number()) continue;
    if (!seen || better(v.num(), result)) result = v.num();
    seen = true;
  }
  return Value::number(result);
}

CallResult list_max(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  return list_extreme(args, [](double a, double b) { return a > b; });
}

CallResult list_min(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  return list_extreme(args, [](double a, double b) { return a < b; });
}

CallResult list_map(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  if (!has_list(args)) return Value::list(ValueList{});
  ValueList out;
  out.reserve(args[0].items().size());
  auto f = each_result(in, args, [&](const Value&, Value r) {
    out.push_back(std::move(r));
    return true;
  });
  if (f) return std::move(*f);
  return Value::list(std::move(out));
}

CallResult list_filter(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  if (!has_list(args)) return Value::list(ValueList{});
  ValueList out;
  auto f = each_result(in, args, [&](const Value& item, Value r) {
    if (is_true(r)) out.push_back(item);
    return true;
  });
  if (f) return std::move(*f);
  return Value::list(std::move(out));
}

CallResult list_find(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  if (!has_list(args)) return Value::unit();
  Value found;
  auto f = each_result(in, args, [&](const Value& item, Value r) {
    if (!is_true(r)) return true;
    found = item;
    return false;
  });
  if (f) return std::move(*f);
  return found;
}

// The length of a value's display form (a text's is its own length).
std::size_t display_size(const Value& v, std::string& scratch) {
  if (v.is_str()) return v.text().size();
  scratch.clear();
  v.fmt_display(scratch);
  return scratch.size();
}

// The text of a join, written piece by piece into room that grows
// geometrically. Pieces are mostly a few bytes: those are copied by a short
// loop rather than a call each.
class JoinedText {
 public:
  std::size_t size() const { return used_; }
  // Room that is taken but not yet written to.
  void reserve(std::size_t bytes) { text_.reserve(bytes); }
  void append(std::string_view piece) {
    if (piece.size() > text_.size() - used_) {
      // Doubling, but within room already reserved when the piece fits there.
      const std::size_t needed = used_ + piece.size();
      std::size_t size = std::max({text_.size() * 2, needed, kShortPiece});
      if (needed <= text_.capacity()) size = std::min(size, text_.capacity());
      text_.resize(size);
    }
    char* at = text_.data() + used_;
    if (piece.size() <= kShortPiece) {
      for (char c : piece) *at++ = c;
    } else {
      std::memcpy(at, piece.data(), piece.size());
    }
    used_ += piece.size();
  }
  std::string take() {
    text_.resize(used_);
    // Room far above the result (a guess that missed) is not kept.
    if (text_.capacity() / 2 > text_.size()) text_.shrink_to_fit();
    return std::move(text_);
  }

 private:
  static constexpr std::size_t kShortPiece = 16;
  std::string text_;
  std::size_t used_ = 0;
};

// The display form of an item: a text's own bytes, any other value's written
// to `scratch`.
std::string_view piece_of(const Value& item, std::string& scratch) {
  if (item.is_str()) return item.text();
  scratch.clear();
  item.fmt_display(scratch);
  return scratch;
}

// Joins are written straight away up to this length; past it the rest is
// measured first, so an oversized join answers "" without first filling
// memory with it.
constexpr std::size_t kJoinWithoutMeasuring = std::size_t{16} << 20;

CallResult list_join(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::string separator = arg_display_or_default(args, 1, "");
  if (!has_list(args)) return Value::str("");
  const ValueList& items = args[0].items();
  JoinedText out;
  if (!items.empty() && items[0].is_str()) {
    // Room for items like the first one: exact for a list of like texts.
    const std::size_t like_first = items[0].text().size() + separator.size();
    if (like_first > 0) {
      out.reserve(std::min(items.size(), kJoinWithoutMeasuring / like_first) * like_first);
    }
  }
  std::string scratch;
  std::size_t i = 0;
  for (; i < items.size(); ++i) {
    std::string_view piece = piece_of(items[i], scratch);
    const std::size_t before = i > 0 ? separator.size() : 0;
    if (before + piece.size() > kJoinWithoutMeasuring - out.size()) break;
    if (i > 0) out.append(separator);
    out.append(piece);
  }
  if (i < items.size()) {
    std::size_t total = out.size();
    for (std::size_t j = i; j < items.size(); ++j) {
      std::size_t piece = display_size(items[j], scratch) + (j > 0 ? separator.size() : 0);
      if (piece > kMaxJoinedTextBytes - total) return Value::str("");
      total += piece;
    }
    out.reserve(total);
    for (; i < items.size(); ++i) {
      if (i > 0) out.append(separator);
      out.append(piece_of(items[i], scratch));
    }
  }
  return Value::str(out.take());
}

constexpr BuiltinEntry kListBuiltins[] = {
    {BuiltinId::list_filter, list_filter}, {BuiltinId::list_find, list_find},
    {BuiltinId::list_get, list_get},       {BuiltinId::list_join, list_join},
    {BuiltinId::list_map, list_map},       {BuiltinId::list_max, list_max},
    {BuiltinId::list_min, list_min},       {BuiltinId::list_new, list_new},
    {BuiltinId::list_push, list_push},     {BuiltinId::list_set, list_set},
    {BuiltinId::Vec_from, vec_from},       {BuiltinId::Vec_with_capacity, list_new},
};

}  // namespace

std::span<const BuiltinEntry> list_builtins() { return kListBuiltins; }

}  // namespace kest::builtins
