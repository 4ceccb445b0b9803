// The compile path's view of a program: one flat list of items in which
// modules are expanded and `use` items are replaced by the loaded files' items.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "runtime/run_outcome.hpp"
#include "syntax/ast.hpp"

namespace kest {

using NameSet = std::unordered_set<std::string>;

// Appends the flattened `items` to `out`. Functions of modules and of files
// loaded with an alias are named "{prefix}::{name}"; bindings survive only at
// the top level of the script itself. Fails with a parse error (tag
// ParseError) or a missing or unreadable module (tag ModuleNotLoaded).
RunOutcome flatten_items(const std::vector<Item>& items, const std::string& prefix,
                         const std::string& base_dir, bool top_level, NameSet& loaded,
                         std::vector<Item>& out);

// Keeps only the last of several bindings, or of several functions, of one name.
std::vector<Item> remove_duplicate_definitions(std::vector<Item> items);

}  // namespace kest
