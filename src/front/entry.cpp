/*
 * Runs one script: it stores the process arguments, notes a non-English keyword language on
 * stderr, parses the script and picks a path. Scripts that have a top-level entry binding, or that
 * fail to parse, are flattened and run by the JIT. All other scripts, and any compile run that
 * stops on a module that did not load, run on the interpreter through run_embedded_script, which
 * parses the text again. A failure on either path is printed as a report on stderr and gives exit
 * status 1.
 */
#include "front/entry.hpp"

#include <cstdio>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "builtins/process/process_args.hpp"
#include "compiler/jit/run_jit.hpp"
#include "front/flatten.hpp"
#include "front/language_guess.hpp"
#include "front/messages.hpp"
#include "front/runner.hpp"
#include "host/heap_pages.hpp"
#include "runtime/jit_abi/jit_slot.hpp"
#include "runtime/run_outcome.hpp"
#include "syntax/entry_names.hpp"
#include "syntax/parser.hpp"

namespace kest {
namespace {

// Errors that compiled code turns into the unit word are reported the way the
// interpreter path labels and translates its errors, without a traceback.
void report_compiled_error(std::string_view message) {
  std::string text = format_runtime_report(message, {}, read_message_language(), colour_enabled());
  fmt::print(stderr, "{}\n", text);
  std::fflush(stderr);
}

RunOutcome run_compile_path(ParseResult parsed) {
  // A failed parse stops here, before flattening, and reaches the caller's ParseError case.
  if (!parsed.ok()) return RunOutcome::parse_error(*parsed.error);
  NameSet loaded;
  std::vector<Item> flat;
  // Flattens from the script's top level with no name prefix, resolving use paths against the
  // current directory.
  RunOutcome flattened = flatten_items(parsed.items, "", ".", true, loaded, flat);
  if (flattened.tag != RunOutcome::Tag::Success) return flattened;
  std::vector<Item> items = remove_duplicate_definitions(std::move(flat));
  std::optional<std::string> entry = find_entry_binding(items);
  // Installed before the run, so that errors raised inside compiled code are printed in the
  // interpreter's report style.
  set_jit_error_reporter(&report_compiled_error);
  return lower_and_run_jit(std::move(items), entry, std::nullopt);
}

int report(const std::optional<std::string>& text) {
  if (!text) return 0;
  fmt::print(stderr, "{}\n", *text);
  std::fflush(stderr);
  return 1;
}

}  // namespace

int program_main(std::string_view script, std::vector<std::string> args) {
  // Parsing, compiling and running free and take again blocks of hundreds of
  // kilobytes.
  host::keep_large_blocks_in_heap();
  set_process_args(std::move(args));

  std::string_view language = guess_script_language(script);
  if (language != "English") {
    fmt::print(stderr, "[language: {}]\n", language);
    std::fflush(stderr);
  }

  MessageLanguage lang = read_message_language();

  ParseResult parsed = parse_source(script);
  // A failed parse takes the compile path, which reports it.
  const bool has_entry = !parsed.ok() || find_entry_binding(parsed.items).has_value();
  if (!has_entry) {
    // Drops this parse, because the interpreter path parses the script on its own.
    parsed = ParseResult{};
    return report(run_embedded_script(script, std::nullopt));
  }

  RunOutcome outcome = run_compile_path(std::move(parsed));
  switch (outcome.tag) {
    case RunOutcome::Tag::Success:
      return 0;
    case RunOutcome::Tag::ParseError:
      return report(format_parse_error(outcome.message, lang));
    case RunOutcome::Tag::ProgramError:
      return report(outcome.message);
    case RunOutcome::Tag::ModuleNotLoaded:
      // Falls through to the interpreter path, which reports the failed load itself.
      break;
  }
  return report(run_embedded_script(script, std::nullopt));
}

}  // namespace kest
