// Every list of entry names, and the one search over them.
//
// Two rules name an entry. A script's entry binding is found by its name in
// `kEntryBindingNames`, where an earlier name beats every later one. The
// compile path calls the first function of the program whose name is one of
// `kEntryCallNames`; those four have no priority among themselves. Names are
// compared byte for byte (UTF-8, case-sensitive, no normalisation).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kest {

struct Item;

// The names of a script's entry binding, in priority order.
inline constexpr std::array<std::string_view, 19> kEntryBindingNames = {
    "start",  "main",     "启",    "เริ่ม",       "시작",     "начать", "начало",
    "inicio", "comenzar", "début", "commencer", "démarrer", "anfang", "starten",
    "início", "शुरू",       "ابدأ",  "شروع",      "התחל",
};

// The names under which the compile path recognises the function to call,
// with no priority among them. Number-type inference treats the function so
// found as called from outside the program.
inline constexpr std::array<std::string_view, 4> kEntryCallNames = {"main", "start", "__main__",
                                                                    "เริ่ม"};

// How a search weighs what it finds.
enum class EntryOrder : std::uint8_t {
  NamePriority,    // the candidate whose name comes first in the list wins
  CandidateOrder,  // the first candidate whose name is in the list wins
};

// The candidate chosen from `candidates` by the names of `names` under
// `order`, or the end of `candidates`. `name_of` gives a candidate's name; an
// empty name never matches.
template <typename Candidates, typename NameOf>
auto find_entry_named(std::span<const std::string_view> names, EntryOrder order,
                      const Candidates& candidates, NameOf name_of) {
  auto best = std::end(candidates);
  std::size_t best_rank = names.size();
  for (auto it = std::begin(candidates); it != std::end(candidates); ++it) {
    std::string_view name = name_of(*it);
    std::size_t rank = 0;
    while (rank < best_rank && names[rank] != name) ++rank;
    if (rank == best_rank) continue;
    if (order == EntryOrder::CandidateOrder) return it;
    best = it;
    best_rank = rank;
  }
  return best;
}

// The script's entry binding among top-level items: the binding named by the
// earliest of `kEntryBindingNames`, else the first binding whose value is a
// do block, else none.
std::optional<std::string> find_entry_binding(const std::vector<Item>& items);

}  // namespace kest
