// Liquid colours and drawing: each dye has its own colour and the two mix by
// their amounts over a dark background, or, in rainbow mode, cells take a hue
// from their position, the grid's colour phase and dye B. The flat drawing
// writes cells as squares straight into the frame; the surface drawing lays
// the grid over a 3-D surface seen through the orbit camera.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "gfx/canvas.hpp"
#include "gfx/colour.hpp"
#include "gfx/draw_list.hpp"
#include "sim/liquid.hpp"
#include "sim/vec3.hpp"

namespace kest::sim {

// The colour of cells holding less than 0.01 of dye in all.
inline constexpr gfx::Rgb kLiquidBackground = 0x05060E;

// The colour of cell (x, y), each limited to the last column or row.
gfx::Rgb liquid_cell_color(const LiquidGrid& grid, std::uint64_t x, std::uint64_t y);

// Paints every cell as a cell x cell square (cell at least 1) with its top-left
// corner at (x + i cell, y + j cell), replacing pixels; only the pixels inside
// the frame are visited, whatever the size of a cell.
void draw_liquid_flat(const LiquidGrid& grid, gfx::FrameBuffer& frame, std::int32_t x,
                      std::int32_t y, std::int32_t cell);

// The surface a grid is laid over: kind 0 flat square, 2 cylinder, 3 cone,
// 4 bowl, 1 and every other kind a sphere.
struct LiquidSurface {
  std::int32_t kind = 1;
  float cx = 0, cy = 0, cz = 0;
  float size = 2;
  float height = 3;
};

// The world point of surface parameters (s, t) in [0, 1]^2; the graphics
// engine's surface-point service.
using SurfacePointFn = std::function<Vec3(float s, float t)>;

// The outward normal of the surface at (s, t); none for the flat square,
// which is seen from both sides.
std::optional<Vec3> liquid_surface_normal(const LiquidSurface& surface, float s, float t);

// Fills one quadrilateral per visible cell, row by row, in the cell's colour
// (anti-aliased or hard-edged, normal or additive); cells whose centre or any
// corner lies behind the near plane, or that face away, are skipped.
void draw_liquid_surface(const LiquidGrid& grid, const gfx::Canvas& canvas,
                         const gfx::Camera& camera, const LiquidSurface& surface,
                         const SurfacePointFn& point, bool antialias, bool additive);

}  // namespace kest::sim
