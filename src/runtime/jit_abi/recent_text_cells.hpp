// Cells that recently took a builtin's text result, by the text object they
// hold, so that a builtin handing out the same shared text again and again
// (the one-character pieces of a long text) gives the same cell back instead
// of making a new one for every call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kest {

class RecentTextCells {
 public:
  static constexpr std::size_t kSets = 128;
  // Two cells per set: two texts whose objects share a set both keep theirs.
  using Set = std::array<std::uint64_t, 2>;

  // The addresses of the cells that may hold the text object `text` (0 where
  // none), the newer first; the caller checks which still holds it.
  Set& set_of(const void* text) noexcept {
    const auto key = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(text));
    return sets_[(key * 0x9E3779B97F4A7C15ULL) >> 57];
  }
  // Makes `cell` the newer of its set; the older one is forgotten.
  static void remember(Set& set, std::uint64_t cell) noexcept {
    set[1] = set[0];
    set[0] = cell;
  }

 private:
  std::array<Set, kSets> sets_{};
};

}  // namespace kest
