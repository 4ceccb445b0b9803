// Finding, reading and parsing the module files named by `use`.
#pragma once

#include <optional>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

#include "syntax/ast.hpp"

namespace kest {

// The first existing candidate for `use "PATH"`: PATH with each source
// extension, then PATH itself, relative to `base`; then PATH.kest and PATH
// relative to the working directory.
std::optional<std::string> find_module_file(const std::string& path, const std::string& base);

struct ModuleFile {
  bool already_loaded = false;     // loaded before in this run: nothing to add
  std::optional<std::string> dir;  // the file's directory, for its own `use` items
  std::vector<Item> items;
};

struct ModuleError {
  enum class Kind { NotFound, Unreadable, Parse } kind;
  std::string message;  // "use: cannot find module '{}'" and the like
};

// How deep modules may nest, `use` files and `mod` blocks counted alike: a
// `use` met at this depth fails with module_depth_message instead of
// exhausting the stack. A file's own `mod` blocks are bounded by the
// parser's nesting limit.
inline constexpr std::size_t kMaxModuleDepth = 256;

// "use: module depth limit ({}) exceeded at '{}'" with the limit and the path.
std::string module_depth_message(const std::string& path);

// Finds, checks against and records in `loaded`, reads and parses one module.
std::variant<ModuleFile, ModuleError> load_module_file(const std::string& path,
                                                       const std::string& base,
                                                       std::unordered_set<std::string>& loaded);

}  // namespace kest
