// Immediate fills blended pixel by pixel: soft ellipses (blob shadows),
// two-colour rectangle gradients and three-colour triangle gradients.
#pragma once

#include <cstdint>

#include "gfx/canvas.hpp"
#include "gfx/colour.hpp"

namespace kest::gfx {

// The settings every blended fill takes from the drawing state.
struct FillBlend {
  std::uint8_t mode = 0;
  bool linear = false;  // blend in linear light
  float alpha = 1.0f;   // multiplies the coverage
};

// Ellipse around (cx, cy) with radii at least 0.5; coverage 1 inside
// 1 - feather of the normalised radius, falling linearly to 0 at the rim.
void fill_soft_ellipse(const Canvas& canvas, Rgb colour, const FillBlend& blend, float cx, float cy,
                       float rx, float ry, float feather);

// The five shadow parameters of the drawing state.
struct ShadowParams {
  float base_radius = 14.0f;
  float radius_growth = 0.6f;
  float base_alpha = 0.55f;
  float alpha_fade = 0.012f;
  float softness = 0.45f;
};

// The ellipse `cast_shadow` draws under an object at `height`.
struct ShadowEllipse {
  float rx, ry, alpha, feather;
};
ShadowEllipse cast_shadow_ellipse(const ShadowParams& params, float height);

// Rectangle gradient from colour0 to colour1, top to bottom when vertical,
// else left to right; OKLab or per-channel mixing.
void fill_gradient_rect(const Canvas& canvas, const FillBlend& blend, float x, float y, float w,
                        float h, bool oklab, Rgb colour0, Rgb colour1, bool vertical);

// Triangle with one colour per corner, weights from the edge functions.
void fill_gradient_triangle(const Canvas& canvas, const FillBlend& blend, float x0, float y0,
                            float x1, float y1, float x2, float y2, bool oklab, Rgb colour0,
                            Rgb colour1, Rgb colour2);

}  // namespace kest::gfx
