/*
 * Gathers each family's entry span into one lazily built table indexed by builtin id, which
 * call_builtin uses to dispatch and to report ids that no family fills. Library answers the
 * interpreter's questions in two ways. Some are looked up by name through find_builtin: the ref,
 * constants and in-place list updates. Others are looked up by id: the fast number, numbers and
 * text entries, and whether a result stays within its arguments. builtins_defined_twice walks the
 * same family spans to find ids listed more than once.
 */
#include "builtins/registry.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "builtins/draw3d/numbers_entry.hpp"
#include "builtins/family.hpp"
#include "builtins/math/one_number.hpp"
#include "builtins/text/text_entry.hpp"

namespace kest::builtins {
namespace {

// Each KEST_FAMILY(x) line of families.inc expands to a call of x_builtins(), and the include's
// order is the order in which entries are copied into the table.
const std::vector<std::span<const BuiltinEntry>>& families() {
  static const std::vector<std::span<const BuiltinEntry>> list = {
#define KEST_FAMILY(family) family##_builtins(),
#include "builtins/families.inc"
#undef KEST_FAMILY
  };
  return list;
}

// Every family's builtins in one table indexed by id, built once.
const std::array<BuiltinFn, kBuiltinCount>& builtin_table() {
  // Filled on the first call; ids no family lists stay nullptr, and when an id is listed twice the
  // later family's function overwrites the earlier one.
  static const std::array<BuiltinFn, kBuiltinCount> table = [] {
    std::array<BuiltinFn, kBuiltinCount> t{};
    for (auto family : families()) {
      for (const BuiltinEntry& entry : family) {
        // Entries carrying Count are skipped, since Count equals the array's size and would index
        // past it.
        if (entry.id != BuiltinId::Count) t[static_cast<std::size_t>(entry.id)] = entry.fn;
      }
    }
    return t;
  }();
  return table;
}

// Builtins whose results hold nothing below their top level that their
// arguments did not hold: the updating list builtins, and those that pick
// items of an argument's list.
constexpr std::array kResultsWithinArguments = {
    BuiltinId::list_set,
    BuiltinId::list_push,
    BuiltinId::list_filter,
    BuiltinId::Vec_from,
};

class Library final : public BuiltinLibrary {
 public:
  std::optional<BuiltinRef> find(std::string_view name) const noexcept override {
    const BuiltinMatch* m = find_builtin(name);
    if (m == nullptr) return std::nullopt;
    // The id is narrowed to 16 bits, and the match's extra byte travels with it, as image_pixel
    // reads its channel from it.
    return BuiltinRef{static_cast<std::uint16_t>(m->id), m->extra};
  }

  CallResult call(Interpreter& in, BuiltinRef builtin, std::string_view name,
                  ValueList& args) const override {
    return call_builtin(in, static_cast<BuiltinId>(builtin.id), builtin.extra, name, args);
  }

  std::optional<double> named_constant(std::string_view name) const noexcept override {
    const BuiltinMatch* m = find_builtin(name);
    if (m == nullptr) return std::nullopt;
    // Only pi and tau give constants; any other builtin, or an unknown name, gives none.
    if (m->id == BuiltinId::pi) return 3.141592653589793;
    if (m->id == BuiltinId::tau) return 6.283185307179586;
    return std::nullopt;
  }

  InPlaceListUpdate in_place_list_update(std::string_view name) const noexcept override {
    const BuiltinMatch* m = find_builtin(name);
    if (m == nullptr) return InPlaceListUpdate::None;
    // Only list_push and list_set are marked as updating a list in place.
    if (m->id == BuiltinId::list_push) return InPlaceListUpdate::Push;
    if (m->id == BuiltinId::list_set) return InPlaceListUpdate::Set;
    return InPlaceListUpdate::None;
  }

  const NumberFn* number_function(BuiltinRef builtin) const noexcept override {
    return one_number_function(static_cast<BuiltinId>(builtin.id));
  }

  NumbersFn numbers_entry(BuiltinRef builtin) const noexcept override {
    return draw3d_numbers_entry(static_cast<BuiltinId>(builtin.id));
  }

  TextNumbersFn text_numbers_entry(BuiltinRef builtin) const noexcept override {
    return builtins::text_numbers_entry(static_cast<BuiltinId>(builtin.id));
  }

  bool result_within_arguments(BuiltinRef builtin) const noexcept override {
    const auto id = static_cast<BuiltinId>(builtin.id);
    return std::find(kResultsWithinArguments.begin(), kResultsWithinArguments.end(), id) !=
           kResultsWithinArguments.end();
  }
};

}  // namespace

std::vector<BuiltinId> builtins_defined_twice() {
  // The id goes into the result when its count reaches exactly 2, so an id listed three times
  // still appears once.
  std::array<int, kBuiltinCount> seen{};
  std::vector<BuiltinId> twice;
  for (auto family : families()) {
    for (const BuiltinEntry& entry : family) {
      auto i = static_cast<std::size_t>(entry.id);
      // The bound check keeps Count and any larger id out of the array.
      if (i < kBuiltinCount && ++seen[i] == 2) twice.push_back(entry.id);
    }
  }
  return twice;
}

const BuiltinLibrary& library() {
  static const Library instance;
  return instance;
}

CallResult call_builtin(Interpreter& in, BuiltinId id, std::uint8_t extra, std::string_view name,
                        ValueList& args) {
  auto i = static_cast<std::size_t>(id);
  // An id past the table and an id no family filled both end in the same error.
  BuiltinFn fn = i < kBuiltinCount ? builtin_table()[i] : nullptr;
  if (fn == nullptr) return error_result(fmt::format("builtin '{}' is not available yet", name));
  return fn(in, name, args, extra);
}

}  // namespace kest::builtins
