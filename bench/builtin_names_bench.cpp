// Builtin name lookup: the length-dispatched matcher against a hash map of the
// same names. One lookup per benchmark iteration, so Time is ns per lookup.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "builtins/names.hpp"

namespace {

using kest::BuiltinMatch;
using kest::BuiltinNameRow;

// Called names live in their own storage, as names from a script would.
std::vector<std::string> all_names_shuffled() {
  std::vector<std::string> names;
  for (const BuiltinNameRow& row : kest::all_builtin_names()) names.emplace_back(row.name);
  std::shuffle(names.begin(), names.end(), std::mt19937(12345));
  return names;
}

std::vector<std::string> hot_names() {
  return {"println", "sin", "present", "draw_line", "cos", "set_color", "key_down", "draw_circle"};
}

std::vector<std::string> missing_names() {
  return {"Point", "Some", "Color::Red", "make_player", "Vec3", "update_enemies", "None", "x"};
}

const std::unordered_map<std::string_view, BuiltinMatch>& hash_table() {
  static const auto table = [] {
    std::unordered_map<std::string_view, BuiltinMatch> map;
    for (const BuiltinNameRow& row : kest::all_builtin_names()) {
      map.emplace(row.name, BuiltinMatch{row.id, row.extra});
    }
    return map;
  }();
  return table;
}

template <typename Lookup>
void run(benchmark::State& state, const std::vector<std::string>& names, Lookup lookup) {
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(lookup(std::string_view(names[i])));
    if (++i == names.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

// Both lookups give the result as one integer: 0 for no builtin, otherwise the
// arm and extra code.
std::uint32_t code(const std::optional<BuiltinMatch>& found) {
  return found ? (static_cast<std::uint32_t>(found->id) << 8 | found->extra) + 1 : 0;
}

auto matcher = [](std::string_view name) { return code(kest::match_builtin(name)); };
auto hash_map = [](std::string_view name) {
  const auto& table = hash_table();
  const auto it = table.find(name);
  return code(it == table.end() ? std::nullopt : std::optional(it->second));
};

void BM_MatchAllNames(benchmark::State& state) { run(state, all_names_shuffled(), matcher); }
void BM_HashAllNames(benchmark::State& state) { run(state, all_names_shuffled(), hash_map); }
void BM_MatchHotNames(benchmark::State& state) { run(state, hot_names(), matcher); }
void BM_HashHotNames(benchmark::State& state) { run(state, hot_names(), hash_map); }
void BM_MatchMissingNames(benchmark::State& state) { run(state, missing_names(), matcher); }
void BM_HashMissingNames(benchmark::State& state) { run(state, missing_names(), hash_map); }

BENCHMARK(BM_MatchAllNames);
BENCHMARK(BM_HashAllNames);
BENCHMARK(BM_MatchHotNames);
BENCHMARK(BM_HashHotNames);
BENCHMARK(BM_MatchMissingNames);
BENCHMARK(BM_HashMissingNames);

}  // namespace
