// Process builtins: environment variables and the process arguments.
#include <cstdlib>

#include "builtins/args.hpp"
#include "builtins/family.hpp"
#include "builtins/process/process_args.hpp"
#include "builtins/text_helpers.hpp"

namespace kest::builtins {
namespace {

// The variable's value when it is set and valid UTF-8. A name the platform
// cannot look up (empty, or holding "=" or a NUL byte) is never set.
std::optional<std::string> env_text(const std::string& name) {
  if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != std::string::npos)
    return std::nullopt;
  const char* raw = std::getenv(name.c_str());
  if (raw == nullptr) return std::nullopt;
  std::string_view value(raw);
  if (lossy_utf8(value) != value) return std::nullopt;
  return std::string(value);
}

CallResult env_get(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::string name = arg_display_or_default(args, 0, "");
  if (auto value = env_text(name)) return Value::str(std::move(*value));
  return Value::str(arg_display_or_default(args, 1, ""));
}

CallResult get_args(Interpreter&, std::string_view, ValueList&, std::uint8_t) {
  return Value::list(collect_args_as_values());
}

// The argument after the first one equal to "--NAME" (program path included
// in the search; "--NAME=value" is not recognised), else the default.
CallResult cli_arg(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::string flag = "--" + arg_display_or_default(args, 0, "");
  const std::vector<std::string>& process = process_args();
  for (std::size_t i = 0; i < process.size(); ++i) {
    if (lossy_utf8(process[i]) != flag) continue;
    if (i + 1 < process.size()) return Value::str(lossy_utf8(process[i + 1]));
    break;
  }
  return Value::str(arg_display_or_default(args, 1, ""));
}

constexpr BuiltinEntry kProcessBuiltins[] = {
    {BuiltinId::cli_arg, cli_arg},
    {BuiltinId::env_get, env_get},
    {BuiltinId::get_args, get_args},
};

}  // namespace

std::span<const BuiltinEntry> process_builtins() { return kProcessBuiltins; }

}  // namespace kest::builtins
