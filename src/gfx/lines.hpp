// 2-D lines written straight into a canvas: the one-pixel Bresenham line, its
// blended form and the anti-aliased line. All three work in frame coordinates
// and clip to the whole frame first, so a line drawn band by band gives the
// same pixels as one drawn into the whole frame.
#pragma once

#include <cstdint>

#include "gfx/canvas.hpp"
#include "gfx/colour.hpp"

namespace kest::gfx {

// One-pixel line over all octants, both end points drawn, colour | mark
// written without blending. Nothing for non-finite coordinates.
void raster_line_2d(const Canvas& canvas, Rgb colour, float x0, float y0, float x1, float y1);

// The same line with every pixel blended: mode 1 adds the colour (scaled by
// alpha below 0.999), other modes go through blend_pixel at coverage alpha.
// Every written pixel gets the mark.
void blend_line_2d(const Canvas& canvas, Rgb colour, std::uint8_t mode, float alpha, float x0,
                   float y0, float x1, float y1);

// Anti-aliased one-pixel line in the manner of Wu; pixels are blended by
// coverage only (additive or normal) and get the mark. Only the part of the
// line inside the frame is walked, so far-away end points cost nothing.
void draw_line_aa(const Canvas& canvas, Rgb colour, bool additive, float x0, float y0, float x1,
                  float y1);

}  // namespace kest::gfx
