// State store builtins: reading a top-level binding by name.
#include "builtins/family.hpp"

namespace kest::builtins {
namespace {

// A copy of the global of that name; unit when the argument is not a Str or
// no such global exists.
CallResult kest_global(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  if (args.empty() || !args[0].is_str()) return Value::unit();
  if (const Value* v = in.globals.find(args[0].text())) return *v;
  return Value::unit();
}

constexpr BuiltinEntry kStateBuiltins[] = {
    {BuiltinId::kest_global, kest_global},
};

}  // namespace

std::span<const BuiltinEntry> state_builtins() { return kStateBuiltins; }

}  // namespace kest::builtins
