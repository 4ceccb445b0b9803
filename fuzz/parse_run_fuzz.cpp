// libFuzzer target: parse a script and, when it parses, register and run it
// on the interpreter with a step limit, so that every input ends quickly.
// Scripts that name a builtin which changes files are only parsed: the fuzzer
// must not write, move or delete anything on the machine it runs on. Nor do
// scripts that sleep or wait run: they would only stall the search.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "builtins/registry.hpp"
#include "builtins/names.hpp"
#include "runtime/interpreter.hpp"
#include "syntax/parser.hpp"

namespace {

// Called names match with their zero-width non-joiners removed, so the
// search runs on the text without them.
bool names_an_unfit_builtin(std::string_view raw) {
  std::string text(raw);
  for (std::size_t at; (at = text.find("\xE2\x80\x8C")) != std::string::npos;) text.erase(at, 3);
  constexpr kest::BuiltinId kChanging[] = {kest::BuiltinId::base64_decode_to_file, kest::BuiltinId::copy_file,
                                     kest::BuiltinId::make_dir,  kest::BuiltinId::remove_dir_all,
                                     kest::BuiltinId::remove_file, kest::BuiltinId::rename_file,
                                     kest::BuiltinId::write_file, kest::BuiltinId::sleep_ms,
                                     kest::BuiltinId::wait_window};
  for (const auto& row : kest::all_builtin_names()) {
    if (std::find(std::begin(kChanging), std::end(kChanging), row.id) != std::end(kChanging) &&
        text.find(row.name) != std::string_view::npos)
      return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  kest::ParseResult parsed = kest::parse_source(text);
  if (!parsed.ok() || names_an_unfit_builtin(text)) return 0;
  kest::Interpreter interp(&kest::builtins::library());
  interp.step_budget = 20000;
  if (interp.register_program(parsed.items)) return 0;
  interp.step_budget = 20000;
  for (const auto& [name, value] : interp.bindings.entries()) {
    if (!value.is<kest::expr::Do>()) continue;
    kest::ScopeMap scope = interp.globals;
    kest::EvalResult r = interp.eval(value, scope);
    (void)r;
    break;
  }
  return 0;
}
