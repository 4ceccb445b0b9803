/*
 * Runs a script on the interpreter: it parses the script, registers its items in an Interpreter
 * backed by the builtin library, finds the entry among the registered bindings and evaluates it.
 * Failures come back as formatted report text. Out-of-memory exceptions are caught and reported
 * like other run-time errors, with the call trace taken where the exception is caught.
 */
#include "front/runner.hpp"
#include "builtins/registry.hpp"

#include <new>
#include <stdexcept>

#include "front/messages.hpp"
#include "runtime/interpreter.hpp"
#include "syntax/entry_names.hpp"
#include "syntax/parser.hpp"

namespace kest {
namespace {

constexpr std::string_view kOutOfMemory = "memory allocation failed";

constexpr std::string_view kNoEntry =
    "no entry point — need `bind start = do {...}` or `ผูก เริ่ม = ทำ {...}`";

// The entry among all registered top-level bindings, modules' included.
const Expr* find_entry(const Interpreter& interp) {
  const auto& entries = interp.bindings.entries();
  // Named entries come first, by name priority; the first do-block binding in registry order is
  // the fallback.
  auto named = find_entry_named(kEntryBindingNames, EntryOrder::NamePriority, entries,
                                [](const auto& entry) -> std::string_view { return entry.first; });
  if (named != entries.end()) return &named->second;
  for (const auto& [name, value] : entries) {
    if (value.is<expr::Do>()) return &value;
  }
  return nullptr;
}

// Registers the program and runs its entry; the error message, if any.
std::optional<std::string> run_program(Interpreter& interp, const std::vector<Item>& items) {
  std::optional<std::string> message = interp.register_program(items);
  // A registration error is returned without looking for an entry.
  if (message) return message;
  const Expr* entry = find_entry(interp);
  if (entry == nullptr) {
    message = std::string(kNoEntry);
  } else {
    Expr body = *entry;
    ScopeMap scope = interp.globals;
    // A root frame for the trace, popped after evaluation.
    interp.call_stack.emplace_back("start");
    EvalResult r = interp.eval(body, scope);
    // Takes the trace while the stack still holds its frames, and keeps any trace recorded
    // earlier.
    if (r.is_flow() && r.flow().is_error() && !interp.error_trace) {
      interp.error_trace = interp.call_trace();
    }
    interp.call_stack.pop_back();
    if (r.is_flow()) {
      switch (r.flow().kind) {
        case Flow::Kind::Error:
          message = r.flow().message;
          break;
        // A return or break that escapes the entry becomes an error message.
        case Flow::Kind::Return:
          message = "unexpected top-level return";
          break;
        case Flow::Kind::Break:
          message = "unexpected break at top level";
          break;
      }
    }
  }
  return message;
}

}  // namespace

std::optional<std::string> run_embedded_script(std::string_view script,
                                               const std::optional<std::string>& base_dir) {
  MessageLanguage lang = read_message_language();
  ParseResult parsed = parse_source(script);
  // A parse error is reported before any interpreter is built.
  if (!parsed.ok()) return format_parse_error(*parsed.error, lang);

  Interpreter interp(&builtins::library());
  interp.base_dir = base_dir;
  std::optional<std::string> message;
  try {
    message = run_program(interp, parsed.items);
  } catch (const std::bad_alloc&) {
    // Memory ran out somewhere on the script thread: a clean error, not an abort.
    message = std::string(kOutOfMemory);
    // Keeps a trace that was already recorded; otherwise records the stack as it stands at the
    // catch.
    if (!interp.error_trace) interp.error_trace = interp.call_trace();
  } catch (const std::length_error&) {
    message = std::string(kOutOfMemory);
    if (!interp.error_trace) interp.error_trace = interp.call_trace();
  }
  if (!message) return std::nullopt;
  std::vector<std::string> trace = interp.error_trace.value_or(std::vector<std::string>{});
  interp.error_trace.reset();
  return format_runtime_report(*message, trace, lang, colour_enabled());
}

}  // namespace kest
