// Immediate 2-D shapes: the filled triangle, the disc, the midpoint circle and
// the arc drawn as a polyline, plus the segment counts the builtins use.
#pragma once

#include <cstdint>
#include <optional>

#include "gfx/canvas.hpp"
#include "gfx/colour.hpp"

namespace kest::gfx {

// Arc segment counts from scripts are capped here (a count of four billion
// would otherwise stall the frame).
inline constexpr std::uint32_t kMaxArcSegments = 4096;
// The midpoint circle's radius cap.
inline constexpr std::int32_t kMaxCircleRadius = 20000;

// `draw_pixel`: (x, y) gets the colour word (mark clear) when inside.
void set_pixel(const Canvas& canvas, std::int32_t x, std::int32_t y, Rgb colour);

// Fills a triangle with one colour: no blending, no mark, either winding,
// edges inclusive; three equal vertices fill the one pixel of their box.
void fill_triangle_2d(const Canvas& canvas, Rgb colour, float x0, float y0, float x1, float y1,
                      float x2, float y2);

// Rows cy + dy for |dy| <= r with half-width floor(sqrt((r - dy)(r + dy))).
// Additive: per-channel saturating add without mark; otherwise the colour.
void fill_disc(const Canvas& canvas, std::int32_t cx, std::int32_t cy, std::int32_t r, Rgb colour,
               bool additive);

// Midpoint circle (radius capped at kMaxCircleRadius); the eight points are
// plotted one by one, so shared points are added twice in additive mode.
void raster_circle_outline(const Canvas& canvas, std::int32_t cx, std::int32_t cy, std::int32_t r,
                           Rgb colour, bool additive);

// n = segments (at least 1, at most kMaxArcSegments) straight segments from
// angle `start` to `end` around (cx, cy): anti-aliased, additive Bresenham or
// plain Bresenham.
void raster_arc_polyline(const Canvas& canvas, Rgb colour, bool antialias, float cx, float cy,
                         float r, float start, float end, bool additive, std::uint32_t segments);

// Segments of an anti-aliased `draw_circle` of radius r: 4 r (r below 2
// counts as 1) limited to 24..512.
std::uint32_t circle_segments(std::int32_t r);
// Segments of `draw_arc`: the script's count when given (any number, NaN 0,
// limited to the unsigned 32-bit range), else ceil(|end - start| r) limited
// to 8..1024.
std::uint32_t arc_segments(float start, float end, float r, std::optional<double> given);

}  // namespace kest::gfx
