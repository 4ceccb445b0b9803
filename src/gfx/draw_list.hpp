// The frame's deferred 3-D drawing: screen-space draw items, the draw list
// that collects them between presents, the orbit camera that projects world
// points for the pushes, and the process-wide line hue cycle.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "gfx/colour.hpp"

namespace kest::gfx {

enum class DrawKind : std::uint32_t {
  kFlatTriangle = 0,
  kShadedTriangle = 1,  // one colour per vertex, optional tone bands
  kLine = 2,            // the rasteriser draws every other kind as a line too
};

// One vertex in screen space: pixels (y down) and view depth (larger is
// farther). Flat triangles and lines ignore the colour.
struct ScreenVertex {
  float x = 0, y = 0, depth = 0;
  Rgb colour = 0;
};

// One primitive of the frame; a plain record copied into the list.
struct DrawItem {
  DrawKind kind = DrawKind::kFlatTriangle;
  std::array<ScreenVertex, 3> v{};  // lines use v[0] and v[1]
  std::uint32_t band_count = 0;     // shaded triangles: tone bands when >= 2
  float band_mix = 0;               // 0..1 back toward the smooth colour
  float sort_depth = 0;             // key of the far-first sort
  Rgb colour = 0;                   // flat triangles and lines
  float alpha = 1;
  bool mark = false;  // shaded triangles: written pixels get the 2-D mark
  std::uint8_t blend = 0;
};

// Alpha from this value up draws opaque (with blend 0).
inline constexpr float kOpaqueAlpha = 0.999f;
inline bool is_translucent(const DrawItem& item) {
  return item.blend != 0 || item.alpha < kOpaqueAlpha;
}

// The largest polygon a fan takes (a triangle clipped by the near plane and
// the frame).
inline constexpr std::size_t kMaxFanVertices = 9;

struct DrawList {
  std::vector<DrawItem> items;
  float alpha = 1.0f;      // stamped into every pushed item
  std::uint8_t blend = 0;  // likewise

  // Flat triangle with a depth per vertex; sort depth the mean.
  void push_triangle(Rgb colour, float x0, float y0, float z0, float x1, float y1, float z1,
                     float x2, float y2, float z2);
  // Flat triangle at one depth (`depth_triangle`).
  void push_flat_triangle(Rgb colour, float depth, float x0, float y0, float x1, float y1, float x2,
                          float y2);
  // Line at one depth; recoloured while the line hue cycle runs.
  void push_line(Rgb colour, float depth, float x0, float y0, float x1, float y1);
  // Fans a convex polygon into shaded triangles (p0, p(i-1), p(i)). Fewer
  // than 3 vertices push nothing; vertices past kMaxFanVertices are ignored.
  void push_polygon_fan(std::span<const ScreenVertex> vertices, bool mark,
                        std::uint32_t band_count = 3);
  // One fan step: the shaded triangle (a, b, c), colour and sort depth as
  // the fan gives them.
  void push_shaded_triangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                            bool mark, std::uint32_t band_count);

  // Moves the items out, leaving an empty list with alpha 1 and blend 0.
  std::vector<DrawItem> take_items();
};

// The orbit camera: cosines and sines of yaw and pitch, screen centre, focal
// scale, distance from the target to the eye, and the target.
struct Camera {
  float cos_yaw = 1, sin_yaw = 0, cos_pitch = 1, sin_pitch = 0;
  float centre_x = 960, centre_y = 540, focal = 1080, distance = 5;
  float target_x = 0, target_y = 0, target_z = 0;

  struct Projected {
    float x, y, depth;
  };
  // Screen position and view depth; callers drop points with
  // distance + depth below kNearPlane first (there is no divisor guard).
  Projected project_point(float x, float y, float z) const;
  // The depth that project_point gives, without projecting: along the view
  // axis from the target, negative toward the viewer.
  float view_depth(float x, float y, float z) const;
  // Points lie in front of the near plane when their view depth is above it.
  float near_threshold() const;
};

inline constexpr float kNearPlane = 0.05f;

// Inline: every 3-D push projects each of its points.
inline Camera::Projected Camera::project_point(float x, float y, float z) const {
  float dx = x - target_x, dy = y - target_y, dz = z - target_z;
  float rx = cos_yaw * dx - sin_yaw * dz;
  float rz = sin_yaw * dx + cos_yaw * dz;
  float ry = cos_pitch * dy - sin_pitch * rz;
  float depth = sin_pitch * dy + cos_pitch * rz;
  return {centre_x + focal * rx / (distance + depth), centre_y + focal * ry / (distance + depth),
          depth};
}

inline float Camera::view_depth(float x, float y, float z) const {
  float dx = x - target_x, dy = y - target_y, dz = z - target_z;
  float rz = sin_yaw * dx + cos_yaw * dz;
  return sin_pitch * dy + cos_pitch * rz;
}

inline float Camera::near_threshold() const { return kNearPlane - distance; }

// The line hue cycle: while speed > 0 every pushed line takes a rainbow
// colour from its start point and the time since `start` (Unix seconds).
struct LineHueCycle {
  double speed = 0;
  double start = 0;
};
LineHueCycle line_hue_cycle();
// Stores the speed with the current wall-clock time as start.
void set_line_hue_cycle_state(double speed);
// The colour a line from (x0, y0) takes `now` (Unix seconds) under `cycle`.
Rgb line_hue_colour(const LineHueCycle& cycle, double now, float x0, float y0);
// Wall-clock seconds since the Unix epoch (0 before it).
double unix_seconds();

}  // namespace kest::gfx
