// The names a closure body uses from outside itself: what a closure has to
// capture. Both the compile path (which passes captured values as extra
// arguments of a lifted function) and the interpreter (which keeps them in
// the closure's captured scope) ask this of the syntax tree.
#pragma once

#include <string>
#include <vector>

#include "syntax/ast.hpp"

namespace kest {

// Which uses of a name count, and which constructs bind one.
enum class CaptureRule : unsigned char {
  // Compiled code: every name the body uses, called names and every segment
  // of a path included; the closure's parameters, those of closures inside
  // it and a match arm whose whole pattern is a name bind theirs.
  Lifting,
  // The interpreter: every name the body can read from the scope it runs in.
  // Nothing binds, since a parameter whose argument is missing reads the
  // captured scope and a pattern that names a unit variant binds nothing;
  // the callee name of a call is no read (calls by name never look at
  // variables), nor is a path of two or more segments (its value is a text).
  ScopeReads,
};

// The names `body` uses under `rule`, each once, ascending by bytes.
// `params` are the closure's parameters (bound under Lifting only).
std::vector<std::string> free_names(const std::vector<std::string>& params, const Expr& body,
                                    CaptureRule rule);

}  // namespace kest
