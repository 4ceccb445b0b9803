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
  static constexpr std::size_t kEntries = 256;

  // The address of a cell that took the text object `text` (0 when none);
  // the caller checks that the cell still holds it and may overwrite it.
  std::uint64_t& entry(const void* text) noexcept {
    const auto key = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(text));
    return cells_[(key * 0x9E3779B97F4A7C15ULL) >> 56];
  }

 private:
  std::array<std::uint64_t, kEntries> cells_{};
};

}  // namespace kest
