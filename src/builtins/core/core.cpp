// Output and core builtins.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include <fmt/format.h>

#include "builtins/family.hpp"
#include "runtime/host_io.hpp"

namespace kest::builtins {
namespace {

// The output builtins never fail: what standard output refuses is dropped.
void print_text(std::string_view text) { (void)write_stdout(text); }

CallResult println(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::string line;
  for (const Value& v : args) v.fmt_display(line);
  line += '\n';
  print_text(line);
  return Value::unit();
}

CallResult print_color(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::int64_t index = 7;
  if (!args.empty()) {
    double d = 0;
    if (auto f = to_number(args[0], d)) return std::move(*f);
    index = std::clamp<std::int64_t>(to_count(d), 0, 7);
  }
  std::string text;
  for (size_t i = 1; i < args.size(); ++i) args[i].fmt_display(text);
  print_text(fmt::format("\x1b[1;{}m{}\x1b[0m\n", 90 + index, text));
  return Value::unit();
}

CallResult ok(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  return Value::ok(args.empty() ? Value::unit() : std::move(args[0]));
}

CallResult err(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  return Value::err(args.empty() ? Value::unit() : std::move(args[0]));
}

CallResult flow_parallel(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  if (args.empty() || !args[0].is(ValueKind::Fn)) return Value::unit();
  // A value, or the body's error passed on; deep recursion through here meets
  // the call-depth limit like any other call.
  return in.run_fn_body(args[0].fn());
}

constexpr BuiltinEntry kCoreBuiltins[] = {
    {BuiltinId::err, err},
    {BuiltinId::Flow_parallel, flow_parallel},
    {BuiltinId::ok, ok},
    {BuiltinId::print_color, print_color},
    {BuiltinId::println, println},
};

}  // namespace

std::span<const BuiltinEntry> core_builtins() { return kCoreBuiltins; }

}  // namespace kest::builtins
