// Procedural textures painted straight into a rectangle of the frame buffer:
// final colours, row by row, no blending and no draw list. Texture pixel
// (i, j) lands on frame pixel (x + i, y + j); the loops only visit the part
// of the rectangle inside the frame, so a huge rectangle costs no more than
// the frame. u = i / w and v = j / h are 32-bit floats.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "gfx/canvas.hpp"
#include "gfx/textures.hpp"

namespace kest::gfx {

// Channels in 0..1 -> c * 255 saturated to unsigned (NaN 0), packed
// (r << 16) | (g << 8) | b.
std::uint32_t texture_pixel(float r, float g, float b);

// Remainder of a by 1 keeping the sign of a (32-bit).
float fmod1(float a);

// Parity of (cells * j) / h + (cells * i) / w (unsigned 32-bit): even -> a.
void paint_checkerboard(FrameBuffer& frame, TextureRect rect, std::uint32_t cells, std::uint32_t a,
                        std::uint32_t b);

// Linear blend from `first` to `second` (channels in 0..1) along the angle.
void paint_gradient(FrameBuffer& frame, TextureRect rect, float angle_degrees,
                    std::array<float, 3> first, std::array<float, 3> second);

// The fractal noise of the run-time (octaves, seed, x, y) -> 0..1.
using NoiseField = float (*)(std::uint32_t octaves, std::uint32_t seed, float x, float y);
void paint_noise(FrameBuffer& frame, TextureRect rect, float scale, std::uint32_t octaves,
                 std::uint32_t seed, std::string_view palette, NoiseField noise);

void paint_ripple(FrameBuffer& frame, TextureRect rect, float frequency, float centre_u,
                  float centre_v, float phase, std::string_view palette);

// At most this many Voronoi feature points are scattered.
inline constexpr std::uint32_t kMaxVoronoiCells = 1u << 16;
void paint_voronoi(FrameBuffer& frame, TextureRect rect, std::uint32_t cells, std::uint32_t seed,
                   std::string_view palette);

void paint_julia(FrameBuffer& frame, TextureRect rect, double c_re, double c_im,
                 std::uint32_t iterations, std::string_view palette);
void paint_mandelbrot(FrameBuffer& frame, TextureRect rect, double zoom, double centre_re,
                      double centre_im, std::uint32_t iterations, std::string_view palette);

void paint_spiral(FrameBuffer& frame, TextureRect rect, float twist, float arms, float time,
                  std::string_view palette);

// Dots on the existing picture; the pixels between them are left alone.
void paint_halftone(FrameBuffer& frame, TextureRect rect, float cell, float time,
                    std::string_view palette);

// One bar per band level (limited to 0..1), rising from the rectangle's
// bottom; pixels above the bars are left alone.
void paint_freq_map(FrameBuffer& frame, TextureRect rect, std::span<const float> bands, float time,
                    float speed, std::string_view palette);

}  // namespace kest::gfx
