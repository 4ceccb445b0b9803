/*
 * Chooses a script's entry binding among top-level items, first by name with earlier listed names
 * winning, then falling back to the first binding whose value is a do block.
 */
#include "syntax/entry_names.hpp"

#include "syntax/ast.hpp"

namespace kest {

std::optional<std::string> find_entry_binding(const std::vector<Item>& items) {
  auto bind_name = [](const Item& item) -> std::string_view {
    const auto* bind = item.get_if<item::Bind>();
    // Items that are not bindings get an empty name, which matches none of the listed names.
    return bind != nullptr ? std::string_view(bind->name) : std::string_view();
  };
  auto named = find_entry_named(kEntryBindingNames, EntryOrder::NamePriority, items, bind_name);
  if (named != items.end()) return std::string(bind_name(*named));
  for (const Item& item : items) {
    const auto* bind = item.get_if<item::Bind>();
    if (bind != nullptr && bind->value.is<expr::Do>()) return bind->name;
  }
  return std::nullopt;
}

}  // namespace kest
