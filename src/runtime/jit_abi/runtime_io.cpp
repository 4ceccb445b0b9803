// Printing, time and the builtin bridges, and the result handling that the
// generic operations share.
#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/utf8.hpp"
#include "runtime/builtin_library.hpp"
#include "runtime/host_io.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/jit_abi/jit_guard.hpp"
#include "runtime/jit_abi/jit_slot.hpp"
#include "runtime/jit_abi/runtime_support.hpp"
#include "runtime/profiler.hpp"
#include "runtime/symbol.hpp"
#include "syntax/utf8.hpp"

namespace kest {
namespace {

// Compiled code treats output that cannot be written as fatal.
void print_stdout(std::string_view text) {
  if (!write_stdout(text))
    jit_fatal(fmt::format("failed printing to stdout: {}", os_error_text(errno)));
}

}  // namespace

Word word_of_result(EvalResult result, ResultParts parts) {
  if (!result.is_flow()) {
    // A builtin's new list may hold far more than its top-level items; a
    // copy of an argument's list holds only what that list held.
    if (parts == ResultParts::Measured) cells::note_owned_payload(result.value());
    return encode_word(result.value());
  }
  Flow& flow = result.flow();
  switch (flow.kind) {
    case Flow::Kind::Error:
      report_jit_error(flow.message);
      return kUnitWord;
    case Flow::Kind::Return:
      if (parts == ResultParts::Measured) cells::note_owned_payload(flow.value);
      return encode_word(flow.value);
    case Flow::Kind::Break:
      break;
  }
  return kUnitWord;
}

Word kest_print(std::uint64_t text) noexcept {
  return guarded([&] {
    if (text != 0) {
      const char* s = reinterpret_cast<const char*>(text);
      std::string_view bytes(s, std::strlen(s));
      if (is_valid_utf8(bytes)) print_stdout(bytes);
    }
    return kUnitWord;
  });
}

Word kest_print_val(Word a) noexcept {
  return guarded([&] {
    print_stdout(decode_word(a).to_display_string());
    return kUnitWord;
  });
}

Word kest_print_newline() noexcept {
  return guarded([&] {
    print_stdout("\n");
    return kUnitWord;
  });
}

Word kest_time_now() noexcept {
  return guarded([&] {
    JitInterpreterSlot::Access lock;
    return JitValue::number(unix_time_seconds() - lock.interp().start_time).bits();
  });
}

namespace {

// Appends the values of the `count` words at `args` (none when `args` is 0).
void decode_arguments(std::uint64_t args, std::uint64_t count, ValueList& values) {
  if (args == 0) return;
  values.reserve(count);
  const auto* words = reinterpret_cast<const Word*>(args);
  // Numbers, the usual arguments, need no look-up in the word arena.
  for (std::uint64_t i = 0; i < count; ++i) values.push_back(value_of_word(words[i]));
}

// A bridge call's argument list, on storage that an earlier call left when
// there is some; handed back emptied when the call is done.
class ArgumentList {
 public:
  explicit ArgumentList(const JitInterpreterSlot::Access& lock)
      : spares_(lock.spare_arguments()), values_(spares_.take()) {}
  ~ArgumentList() { spares_.give_back(std::move(values_)); }
  ArgumentList(const ArgumentList&) = delete;
  ArgumentList& operator=(const ArgumentList&) = delete;

  ValueList& values() { return values_; }

 private:
  SpareArgumentLists& spares_;
  ValueList values_;
};

// The word of a call's result; numbers, truth values and unit are made here.
Word word_of_call(Interpreter& interp, CallResult&& result,
                  ResultParts parts = ResultParts::Measured) {
  if (!result.is_flow()) {
    const Value& v = result.value();
    switch (v.kind()) {
      case ValueKind::Unit:
        return kUnitWord;
      case ValueKind::Number:
        return JitValue::number(v.num()).bits();
      case ValueKind::Bool:
        return truth_word(v.truth());
      default:
        break;
    }
  } else {
    // The error went nowhere near the interpreter's top level: its trace is stale.
    interp.error_trace.reset();
  }
  return word_of_result(std::move(result), parts);
}

// The most arguments a builtin's numbers entry is given.
constexpr std::uint64_t kMaxNumbersArguments = 16;

// Runs the builtin's numbers entry when it has one, every argument word is a
// number and the profiler, which counts ordinary calls, is off; false when
// the ordinary call must run.
bool ran_numbers_entry(Interpreter& interp, BuiltinRef builtin, std::uint64_t args,
                       std::uint64_t count) {
  if (interp.builtins == nullptr || args == 0 || count > kMaxNumbersArguments) return false;
  const NumbersFn entry = interp.builtins->numbers_entry(builtin);
  if (entry == nullptr || Profiler::timing()) return false;
  const auto* words = reinterpret_cast<const Word*>(args);
  std::array<double, kMaxNumbersArguments> numbers;  // only the first `count` are read
  for (std::uint64_t i = 0; i < count; ++i) {
    const JitValue w(words[i]);
    if (!w.is_number()) return false;
    numbers[i] = w.as_double();
  }
  return entry(interp, std::span<const double>(numbers.data(), count));
}

// The word of a text entry's result. A text that other holders share (a
// piece a long text keeps, or the text itself) may have gone to a cell of an
// earlier call that still holds that very text object: that cell is given
// again, marked shared since two words now name it, so neither changes it in
// place. Anything else takes the ordinary result word.
Word word_of_text_result(Interpreter& interp, Value&& result, RecentTextCells& recent) {
  if (!result.is_str() || result.sole_holder())
    return word_of_call(interp, CallResult(std::move(result)));
  RecentTextCells::Set& set = recent.set_of(&result.str_obj());
  for (const std::uint64_t cell : set) {
    if (cell == 0) continue;
    const Value* held = cells::find_text(cell);
    if (held != nullptr && held->is_str() && &held->str_obj() == &result.str_obj()) {
      cells::mark_shared(cell);
      return JitValue::tagged(JitValue::kTagText, cell).bits();
    }
  }
  const Word word = word_of_call(interp, CallResult(std::move(result)));
  const JitValue w(word);
  if (!w.is_number() && w.tag() == JitValue::kTagText) RecentTextCells::remember(set, w.address());
  return word;
}

// Runs the builtin's text entry when it has one, the first argument word
// names a live text cell, every other one is a number and the profiler is
// off, and sets `out` to the result's word; false when the ordinary call
// must run.
bool ran_text_numbers_entry(const JitInterpreterSlot::Access& lock, BuiltinRef builtin,
                            std::uint64_t args, std::uint64_t count, Word& out) {
  Interpreter& interp = lock.interp();
  if (interp.builtins == nullptr || args == 0 || count < 2 || count > kMaxNumbersArguments + 1)
    return false;
  const TextNumbersFn entry = interp.builtins->text_numbers_entry(builtin);
  if (entry == nullptr || Profiler::timing()) return false;
  const auto* words = reinterpret_cast<const Word*>(args);
  std::array<double, kMaxNumbersArguments> numbers;  // only the first `count - 1` are read
  for (std::uint64_t i = 1; i < count; ++i) {
    const JitValue w(words[i]);
    if (!w.is_number()) return false;
    numbers[i - 1] = w.as_double();
  }
  const Value* text = text_value_of_word(words[0]);
  if (text == nullptr) return false;
  Value result;
  if (!entry(*text, std::span<const double>(numbers.data(), count - 1), result)) return false;
  out = word_of_text_result(interp, std::move(result), lock.recent_text_cells());
  return true;
}

}  // namespace

Word kest_builtin(std::uint64_t name, std::uint64_t name_len, std::uint64_t args,
                  std::uint64_t count) noexcept {
  cells::safe_point(reinterpret_cast<const Word*>(args), args == 0 ? 0 : count);
  return guarded([&] {
    std::string_view callee = utf8_at(name, name_len);
    JitInterpreterSlot::Access lock;
    // The call by name takes the list for its own.
    ValueList values;
    decode_arguments(args, count, values);
    Interpreter& interp = lock.interp();
    return word_of_call(interp, Profiler::timed_call(interp, callee, std::move(values)));
  });
}

Word kest_builtin_id(std::uint64_t id, std::uint64_t extra, std::uint64_t name,
                     std::uint64_t name_len, std::uint64_t args, std::uint64_t count) noexcept {
  cells::safe_point(reinterpret_cast<const Word*>(args), args == 0 ? 0 : count);
  return guarded([&] {
    // The compiler checked the name (valid UTF-8, else length 0).
    const std::string_view callee =
        name_len == 0 ? std::string_view()
                      : std::string_view(reinterpret_cast<const char*>(name), name_len);
    const BuiltinRef builtin{static_cast<std::uint16_t>(id), static_cast<std::uint8_t>(extra)};
    JitInterpreterSlot::Access lock;
    Interpreter& interp = lock.interp();
    if (ran_numbers_entry(interp, builtin, args, count)) return kUnitWord;
    if (Word out = kUnitWord; ran_text_numbers_entry(lock, builtin, args, count, out)) return out;
    ArgumentList values(lock);
    decode_arguments(args, count, values.values());
    CallResult result = Profiler::timed_builtin_call_on(interp, builtin, callee, values.values());
    // Only a list result is walked for what it holds: ask about no other.
    const bool list = !result.is_flow() && result.value().kind() == ValueKind::List;
    const ResultParts parts =
        list && interp.builtins != nullptr && interp.builtins->result_within_arguments(builtin)
            ? ResultParts::WithinArguments
            : ResultParts::Measured;
    return word_of_call(interp, std::move(result), parts);
  });
}

Word kest_global_read(std::uint64_t symbol) noexcept {
  cells::safe_point();
  return guarded([&] {
    const auto name = static_cast<Symbol>(symbol);
    JitInterpreterSlot::Access lock;
    Interpreter& interp = lock.interp();
    // The profiler counts and times the call that this read stands for.
    if (Profiler::timing()) {
      ValueList args;
      args.push_back(Value::str(std::string(symbol_name(name))));
      return word_of_call(interp, Profiler::timed_call(interp, "__kest_global", std::move(args)));
    }
    // The global keeps its value: a cell made for it lately serves again.
    const Value* value = interp.globals.find(name);
    return value == nullptr ? kUnitWord : JitValue::encode_held(*value).bits();
  });
}

}  // namespace kest
