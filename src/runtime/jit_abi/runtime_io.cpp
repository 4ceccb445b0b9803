// Printing, time and the builtin bridges, and the result handling that the
// generic operations share.
#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/utf8.hpp"
#include "runtime/host_io.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/jit_abi/jit_guard.hpp"
#include "runtime/jit_abi/jit_slot.hpp"
#include "runtime/jit_abi/runtime_support.hpp"
#include "runtime/profiler.hpp"
#include "syntax/utf8.hpp"

namespace kest {
namespace {

// Compiled code treats output that cannot be written as fatal.
void print_stdout(std::string_view text) {
  if (!write_stdout(text))
    jit_fatal(fmt::format("failed printing to stdout: {}", os_error_text(errno)));
}

}  // namespace

Word word_of_result(EvalResult result) {
  if (!result.is_flow()) {
    // A builtin's new list may hold far more than its top-level items.
    cells::note_owned_payload(result.value());
    return encode_word(result.value());
  }
  Flow& flow = result.flow();
  switch (flow.kind) {
    case Flow::Kind::Error:
      report_jit_error(flow.message);
      return kUnitWord;
    case Flow::Kind::Return:
      cells::note_owned_payload(flow.value);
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

// The two builtin bridges: under the lock, decodes the `count` argument words
// at `args` and has `call` (the profiler's entry) run the call.
template <typename Call>
Word bridge_call(std::uint64_t args, std::uint64_t count, Call&& call) {
  JitInterpreterSlot::Access lock;
  ValueList values;
  if (args != 0) {
    values.reserve(count);
    const auto* words = reinterpret_cast<const Word*>(args);
    for (std::uint64_t i = 0; i < count; ++i) values.push_back(decode_word(words[i]));
  }
  Interpreter& interp = lock.interp();
  CallResult result = call(interp, std::move(values));
  // The error went nowhere near the interpreter's top level: its trace is stale.
  if (result.is_flow()) interp.error_trace.reset();
  return word_of_result(std::move(result));
}

}  // namespace

Word kest_builtin(std::uint64_t name, std::uint64_t name_len, std::uint64_t args,
                  std::uint64_t count) noexcept {
  return guarded([&] {
    std::string_view callee = utf8_at(name, name_len);
    return bridge_call(args, count, [&](Interpreter& interp, ValueList&& values) {
      return Profiler::timed_call(interp, callee, std::move(values));
    });
  });
}

Word kest_builtin_id(std::uint64_t id, std::uint64_t extra, std::uint64_t name,
                     std::uint64_t name_len, std::uint64_t args, std::uint64_t count) noexcept {
  return guarded([&] {
    std::string_view callee = utf8_at(name, name_len);
    const BuiltinRef builtin{static_cast<std::uint16_t>(id), static_cast<std::uint8_t>(extra)};
    return bridge_call(args, count, [&](Interpreter& interp, ValueList&& values) {
      return Profiler::timed_builtin_call(interp, builtin, callee, std::move(values));
    });
  });
}

}  // namespace kest
