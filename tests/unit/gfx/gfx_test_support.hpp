// Small helpers for the graphics engine tests: a frame of a given size and
// colour, pixel probes and a listing of the pixels that differ from a fill.
#pragma once

#include <set>
#include <utility>

#include "gfx/canvas.hpp"

namespace kest::gfx::testing {

inline FrameBuffer make_frame(int w, int h, std::uint32_t fill = 0) {
  FrameBuffer f;
  f.resize(w, h);
  fill_frame(f, fill);
  return f;
}

// Every pixel whose word differs from `fill`, as (x, y).
inline std::set<std::pair<int, int>> touched(const FrameBuffer& f, std::uint32_t fill = 0) {
  std::set<std::pair<int, int>> out;
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) {
      if (f.at(x, y) != fill) out.insert({x, y});
    }
  }
  return out;
}

}  // namespace kest::gfx::testing
