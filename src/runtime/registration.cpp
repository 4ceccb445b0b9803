// Entering a parsed program into the interpreter's tables, and its globals.
#include <fmt/format.h>

#include "runtime/interpreter.hpp"
#include "runtime/modules.hpp"

namespace kest {
namespace {

// An empty prefix leaves the name as is; otherwise "m" and "f" give "m::f".
std::string qualify(const std::string& prefix, const std::string& name) {
  return prefix.empty() ? name : fmt::format("{}::{}", prefix, name);
}

// One module level entered for as long as it lives.
class ModuleLevel {
 public:
  // The depth is restored on every way out of the scope, including the early error returns inside
  // the module loops.
  explicit ModuleLevel(std::size_t& depth) : depth_(depth) { ++depth_; }
  ~ModuleLevel() { --depth_; }
  ModuleLevel(const ModuleLevel&) = delete;
  ModuleLevel& operator=(const ModuleLevel&) = delete;

 private:
  std::size_t& depth_;
};

}  // namespace

std::optional<std::string> Interpreter::register_item(const std::string& prefix, const Item& item) {
  // tables_version goes up once for every item, nested module items included.
  ++tables_version;
  switch (item.node.index()) {
    case 0: {  // Bind
      const auto& b = item.as<item::Bind>();
      // Bindings are stored as unevaluated expressions; register_program later turns the non-do
      // ones into globals.
      bindings.insert(qualify(prefix, b.name), b.value);
      return std::nullopt;
    }
    case 1: {  // Fn
      const auto& f = item.as<item::Fn>();
      auto def = std::make_shared<FnDef>();
      def->name = qualify(prefix, f.name);
      def->params = f.params;
      for (const auto& p : f.params) def->param_symbols.push_back(intern(p));
      def->body = std::make_shared<const Block>(f.body);
      def->is_async = f.is_async;
      // A later function with the same qualified name replaces the earlier one.
      functions[def->name] = std::move(def);
      return std::nullopt;
    }
    case 2: {  // Mod
      const auto& m = item.as<item::Mod>();
      std::string inner = qualify(prefix, m.name);
      ModuleLevel level(module_depth);
      for (const Item& i : m.items) {
        if (auto err = register_item(inner, i)) return err;
      }
      return std::nullopt;
    }
    case 3:  // Type
      return std::nullopt;
    case 4: {  // Form
      const auto& f = item.as<item::Form>();
      // Inside a module, a form is stored under both its bare name and its qualified name.
      structs[f.name] = f.fields;
      if (!prefix.empty()) structs[qualify(prefix, f.name)] = f.fields;
      return std::nullopt;
    }
    case 5: {  // Choose
      const auto& c = item.as<item::Choose>();
      for (const auto& v : c.variants) {
        VariantEntry entry{c.name, v.payload_count};
        // Each variant is stored under its bare name, under "Enum::Variant" and, inside a module,
        // under "prefix::Enum::Variant". A later enum reusing a bare variant name overwrites that
        // bare key.
        variants[v.name] = entry;
        variants[fmt::format("{}::{}", c.name, v.name)] = entry;
        if (!prefix.empty()) variants[fmt::format("{}::{}::{}", prefix, c.name, v.name)] = entry;
      }
      return std::nullopt;
    }
    case 6: {  // Use
      const auto& u = item.as<item::Use>();
      return load_use_module(u.path, u.alias, prefix);
    }
  }
  return std::nullopt;
}

std::optional<std::string> Interpreter::load_use_module(const std::string& path,
                                                        const std::optional<std::string>& alias,
                                                        const std::string& prefix) {
  // The stack is checked too: a small one may not hold the deepest chain.
  int here = 0;
  // The subtraction treats the stack as growing toward lower addresses from stack_base_.
  const auto used =
      static_cast<std::size_t>(stack_base_ - reinterpret_cast<const std::uint8_t*>(&here));
  if (module_depth >= kMaxModuleDepth || used > stack_budget_) return module_depth_message(path);
  std::string base = base_dir.value_or(".");
  auto loaded = load_module_file(path, base, loaded_modules);
  if (auto* err = std::get_if<ModuleError>(&loaded)) return err->message;
  ModuleFile& file = std::get<ModuleFile>(loaded);
  // A module that is already loaded is skipped, so using it a second time registers nothing, even
  // under a new alias.
  if (file.already_loaded) return std::nullopt;
  std::string inner = alias ? qualify(prefix, *alias) : prefix;
  std::optional<std::string> saved = base_dir;
  // Nested use paths resolve against the loaded module's own directory while its items are
  // registered.
  base_dir = file.dir;
  ModuleLevel level(module_depth);
  for (const Item& item : file.items) {
    if (auto err = register_item(inner, item)) return err;
  }
  base_dir = std::move(saved);
  return std::nullopt;
}

std::optional<std::string> Interpreter::register_program(const std::vector<Item>& items) {
  for (const Item& item : items) {
    if (auto err = register_item("", item)) return err;
  }
  // Bindings that are not do blocks become globals, evaluated in source order;
  // one that fails is retried once with the globals made so far.
  std::vector<const std::pair<std::string, Expr>*> pending;
  for (const auto& entry : bindings.entries()) {
    // Do blocks are left out; only the other bindings become globals.
    if (!entry.second.is<expr::Do>()) pending.push_back(&entry);
  }
  ScopeMap made;
  std::vector<const std::pair<std::string, Expr>*> retry;
  for (const auto* b : pending) {
    ScopeMap scope;
    // Each binding is first evaluated in an empty scope, and any flow result sends it to the retry
    // pass.
    EvalResult r = eval(b->second, scope);
    if (r.is_flow())
      retry.push_back(b);
    else
      made.insert(b->first, r.take_value());
  }
  for (const auto* b : retry) {
    ScopeMap scope = made;
    // The retry sees the globals made so far, so `a = b + 1` placed before `b = 2` succeeds here;
    // a binding that fails again becomes no global.
    EvalResult r = eval(b->second, scope);
    if (r.ok()) made.insert(b->first, r.take_value());
  }
  // The globals are replaced as a whole, not merged with earlier ones.
  globals = std::move(made);
  return std::nullopt;
}

}  // namespace kest
