#include "gfx/draw_list.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

#include "gfx/numeric.hpp"

namespace kest::gfx {

namespace {

// Process-wide by design: every interpreter of the process shares the cycle.
// Written and read on the script thread; atomics keep stray readers safe.
std::atomic<double> g_hue_speed{0.0};
std::atomic<double> g_hue_start{0.0};

// Appends an item and stamps the list's alpha and blend. The item is
// written where it lies in the list: built elsewhere and copied, its
// partly written fields stall the copy.
DrawItem& stamped(DrawList& list, DrawKind kind, Rgb colour, float sort_depth) {
  DrawItem& item = list.items.emplace_back();
  item.kind = kind;
  item.colour = colour;
  item.sort_depth = sort_depth;
  item.alpha = list.alpha;
  item.blend = list.blend;
  return item;
}

}  // namespace

void DrawList::push_triangle(Rgb colour, float x0, float y0, float z0, float x1, float y1, float z1,
                             float x2, float y2, float z2) {
  DrawItem& item = stamped(*this, DrawKind::kFlatTriangle, colour, (z0 + z1 + z2) / 3.0f);
  item.v = {ScreenVertex{x0, y0, z0, 0}, ScreenVertex{x1, y1, z1, 0}, ScreenVertex{x2, y2, z2, 0}};
}

void DrawList::push_flat_triangle(Rgb colour, float depth, float x0, float y0, float x1, float y1,
                                  float x2, float y2) {
  DrawItem& item = stamped(*this, DrawKind::kFlatTriangle, colour, depth);
  item.v = {ScreenVertex{x0, y0, depth, 0}, ScreenVertex{x1, y1, depth, 0},
            ScreenVertex{x2, y2, depth, 0}};
}

void DrawList::push_line(Rgb colour, float depth, float x0, float y0, float x1, float y1) {
  LineHueCycle cycle = line_hue_cycle();
  if (cycle.speed > 0) colour = line_hue_colour(cycle, unix_seconds(), x0, y0);
  DrawItem& item = stamped(*this, DrawKind::kLine, colour, depth);
  item.v[0] = {x0, y0, depth, 0};
  item.v[1] = {x1, y1, depth, 0};
}

void DrawList::push_polygon_fan(std::span<const ScreenVertex> vertices, bool mark,
                                std::uint32_t band_count) {
  std::size_t n = std::min(vertices.size(), kMaxFanVertices);
  if (n < 3) return;
  for (std::size_t i = 2; i < n; ++i) {
    push_shaded_triangle(vertices[0], vertices[i - 1], vertices[i], mark, band_count);
  }
}

void DrawList::push_shaded_triangle(const ScreenVertex& a, const ScreenVertex& b,
                                    const ScreenVertex& c, bool mark, std::uint32_t band_count) {
  DrawItem& item =
      stamped(*this, DrawKind::kShadedTriangle, a.colour, (a.depth + b.depth + c.depth) / 3.0f);
  item.v = {a, b, c};
  item.band_count = band_count;
  item.band_mix = 0;
  item.mark = mark;
}

std::vector<DrawItem> DrawList::take_items() {
  std::vector<DrawItem> out = std::move(items);
  items.clear();
  // Frames are alike: room for as many items as this one saves the next
  // frame's growth copies.
  items.reserve(out.size());
  alpha = 1.0f;
  blend = 0;
  return out;
}

LineHueCycle line_hue_cycle() { return {g_hue_speed.load(), g_hue_start.load()}; }

void set_line_hue_cycle_state(double speed) {
  g_hue_start.store(unix_seconds());
  g_hue_speed.store(speed);
}

Rgb line_hue_colour(const LineHueCycle& cycle, double now, float x0, float y0) {
  double t = std::max(now - cycle.start, 0.0);
  auto angle = static_cast<float>(static_cast<double>(x0 + y0) * 0.006 + t * cycle.speed);
  auto channel = [angle](float phase) {
    float v = (std::sin(angle + phase) * 0.5f + 0.5f) * 255.0f;
    return static_cast<std::uint32_t>(clamp_or_low(v, 0.0f, 255.0f));
  };
  return pack_rgb(channel(0.0f), channel(2.0944f), channel(4.1888f));
}

double unix_seconds() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  double s = std::chrono::duration<double>(since).count();
  return s > 0 ? s : 0;
}

}  // namespace kest::gfx
