/*
 * Turns a parsed script into the flat item list the compile path uses. flatten_nested renames
 * functions with their module prefix, recurses into module blocks and passes each `use` to
 * flatten_use_module. flatten_use_module loads the file and recurses back one level deeper. The
 * shared `loaded` set keeps a file from being expanded twice. The first failure ends the walk and
 * leaves the items already appended in `out`.
 */
#include "front/flatten.hpp"

#include <map>
#include <utility>

#include <fmt/format.h>

#include "runtime/modules.hpp"

namespace kest {
namespace {

std::string qualify(const std::string& prefix, const std::string& name) {
  // "" and "f" give "f"; "a" and "f" give "a::f".
  return prefix.empty() ? name : fmt::format("{}::{}", prefix, name);
}

RunOutcome flatten_nested(const std::vector<Item>& items, const std::string& prefix,
                          const std::string& base_dir, bool top_level, NameSet& loaded,
                          std::vector<Item>& out, std::size_t depth);

// `depth`: the modules (files and blocks) around the `use`.
RunOutcome flatten_use_module(const item::Use& use, const std::string& prefix,
                              const std::string& base_dir, NameSet& loaded, std::vector<Item>& out,
                              std::size_t depth) {
  // Left to the interpreter path, which reports it like the other failed loads.
  if (depth >= kMaxModuleDepth)
    return RunOutcome::module_not_loaded(module_depth_message(use.path));
  auto result = load_module_file(use.path, base_dir, loaded);
  if (auto* err = std::get_if<ModuleError>(&result)) {
    if (err->kind == ModuleError::Kind::Parse) return RunOutcome::parse_error(err->message);
    return RunOutcome::module_not_loaded(err->message);
  }
  ModuleFile& file = std::get<ModuleFile>(result);
  // A file already in `loaded` adds nothing on its second use.
  if (file.already_loaded) return RunOutcome::success();
  // Without an alias, the file's functions join the current prefix; with alias `b` under prefix
  // `a`, they become "a::b::name".
  std::string inner = use.alias ? qualify(prefix, *use.alias) : prefix;
  // Nested paths resolve from the loaded file's own directory when it has one.
  return flatten_nested(file.items, inner, file.dir.value_or(base_dir), false, loaded, out,
                        depth + 1);
}

RunOutcome flatten_nested(const std::vector<Item>& items, const std::string& prefix,
                          const std::string& base_dir, bool top_level, NameSet& loaded,
                          std::vector<Item>& out, std::size_t depth) {
  for (const Item& item : items) {
    if (item.is<item::Bind>()) {
      // Bindings inside module blocks are dropped, and so are bindings in loaded files, because
      // those files are walked with top_level false.
      if (top_level && prefix.empty()) out.push_back(item);
    } else if (const auto* f = item.get_if<item::Fn>()) {
      item::Fn copy = *f;
      copy.name = qualify(prefix, f->name);
      out.push_back(Item{std::move(copy)});
    } else if (const auto* m = item.get_if<item::Mod>()) {
      RunOutcome r = flatten_nested(m->items, qualify(prefix, m->name), base_dir, top_level, loaded,
                                    out, depth + 1);
      if (r.tag != RunOutcome::Tag::Success) return r;
    } else if (const auto* u = item.get_if<item::Use>()) {
      RunOutcome r = flatten_use_module(*u, prefix, base_dir, loaded, out, depth);
      if (r.tag != RunOutcome::Tag::Success) return r;
    } else {
      out.push_back(item);  // type, form and choose items keep their plain names
    }
  }
  return RunOutcome::success();
}

}  // namespace

RunOutcome flatten_items(const std::vector<Item>& items, const std::string& prefix,
                         const std::string& base_dir, bool top_level, NameSet& loaded,
                         std::vector<Item>& out) {
  return flatten_nested(items, prefix, base_dir, top_level, loaded, out, 0);
}

std::vector<Item> remove_duplicate_definitions(std::vector<Item> items) {
  // Key kind 1 for a binding, 0 for a function; the last index of a key wins.
  auto key_of = [](const Item& item) -> std::optional<std::pair<int, std::string>> {
    if (const auto* b = item.get_if<item::Bind>()) return std::make_pair(1, b->name);
    if (const auto* f = item.get_if<item::Fn>()) return std::make_pair(0, f->name);
    return std::nullopt;
  };
  std::map<std::pair<int, std::string>, size_t> last;
  for (size_t i = 0; i < items.size(); ++i) {
    // First pass: record the last index of each key. For [fn f, bind x, fn f] this maps (0,f) to 2
    // and (1,x) to 1, so the result is [bind x, fn f].
    if (auto key = key_of(items[i])) last[*key] = i;
  }
  std::vector<Item> kept;
  kept.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    auto key = key_of(items[i]);
    // Items with no key always stay, and order is kept. A binding and a function that share a name
    // have different keys, so both survive.
    if (!key || last[*key] == i) kept.push_back(std::move(items[i]));
  }
  return kept;
}

}  // namespace kest
