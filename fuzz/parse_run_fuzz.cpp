// libFuzzer target: parse a script and, when it parses, register and run it
// on the interpreter with a step limit, so that every input ends quickly.
// Scripts that name a builtin unfit for fuzzing are only parsed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "builtins/registry.hpp"
#include "fuzz_filter.hpp"
#include "runtime/interpreter.hpp"
#include "syntax/parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  kest::ParseResult parsed = kest::parse_source(text);
  if (!parsed.ok() || kest::fuzz::names_an_unfit_builtin(text)) return 0;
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
