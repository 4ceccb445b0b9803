// How the compile path ended.
#pragma once

#include <string>

namespace kest {

struct RunOutcome {
  enum class Tag {
    Success,
    ParseError,       // the parser's message, reported as a parse-stage error
    ProgramError,     // registration failed; the message is printed unchanged
    ModuleNotLoaded,  // a `use` module was not found or not readable: fall back to the interpreter
  };
  Tag tag = Tag::Success;
  std::string message;

  static RunOutcome success() { return {}; }
  static RunOutcome parse_error(std::string m) { return {Tag::ParseError, std::move(m)}; }
  static RunOutcome program_error(std::string m) { return {Tag::ProgramError, std::move(m)}; }
  static RunOutcome module_not_loaded(std::string m) { return {Tag::ModuleNotLoaded, std::move(m)}; }
};

}  // namespace kest
