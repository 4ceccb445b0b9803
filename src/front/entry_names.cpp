/*
 * Finds the script's entry binding, first by name priority and then by the first binding whose
 * value is a do block.
 */
#include "front/entry_names.hpp"

namespace kest {

std::optional<std::string> find_entry_binding(const std::vector<Item>& items) {
  // The names loop sits outside the items loop, so a later `start` beats an earlier `main`.
  for (std::string_view name : kEntryNames) {
    for (const Item& item : items) {
      const auto* bind = item.get_if<item::Bind>();
      if (bind != nullptr && bind->name == name) return bind->name;
    }
  }
  for (const Item& item : items) {
    const auto* bind = item.get_if<item::Bind>();
    if (bind != nullptr && bind->value.is<expr::Do>()) return bind->name;
  }
  return std::nullopt;
}

}  // namespace kest
