// Procedural texture builtins (`tex_*`): read the rectangle and the
// texture's arguments, then paint straight into the frame buffer while the
// window state is borrowed. Nothing is drawn before a window is open (the
// frame buffer is empty then).
#include <array>
#include <span>
#include <string>
#include <vector>

#include "builtins/analysis/analysis_family.hpp"
#include "builtins/family.hpp"
#include "builtins/math/noise.hpp"
#include "builtins/window/number_args.hpp"
#include "builtins/window/window_state.hpp"
#include "gfx/textures_2d.hpp"

namespace kest::builtins {
namespace {

// Positions 0 to 3 (x, y, width, height).
gfx::TextureRect read_rect(NumberArgs& a) {
  // Missing positions fall back to a 256×256 rectangle at the origin. Each builtin reads every
  // number and checks failed() only once, before it borrows the window state, so a bad argument
  // returns its failure without painting.
  double x = a.number(0, 0), y = a.number(1, 0), w = a.number(2, 256), h = a.number(3, 256);
  return gfx::texture_rect(x, y, w, h);
}

std::uint32_t u32(NumberArgs& a, std::size_t i, double fallback) {
  return gfx::to_u32(a.number(i, fallback));
}

// Position 4 is the cell count (default 8). Positions 5–7 are the first colour, each channel
// defaulting to 255, and 8–10 the second, defaulting to 0.
CallResult tex_checkerboard(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  gfx::TextureRect rect = read_rect(a);
  std::uint32_t cells = u32(a, 4, 8);
  std::uint32_t c[6];
  for (int k = 0; k < 6; ++k) c[k] = u32(a, 5 + k, k < 3 ? 255 : 0);
  if (a.failed()) return a.take_failure();
  // Channels are packed as 0xRRGGBB, red in the high byte. For example (255, 128, 0) becomes
  // 0xFF8000.
  std::uint32_t first = (c[0] << 16) | (c[1] << 8) | c[2];
  std::uint32_t second = (c[3] << 16) | (c[4] << 8) | c[5];
  gfx::paint_checkerboard(window_cell(in).borrow_mut()->frame, rect, cells, first, second);
  return Value::unit();
}

CallResult tex_gradient(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  gfx::TextureRect rect = read_rect(a);
  float angle = a.f32(4, 0);
  std::array<float, 3> first{}, second{};
  // Colour channels are scaled from 0–255 down to 0–1, so 51 becomes 0.2. The first colour
  // defaults to black and the second, read at positions 8–10, to white.
  for (int k = 0; k < 3; ++k) first[k] = static_cast<float>(a.number(5 + k, 0) / 255.0);
  for (int k = 0; k < 3; ++k) second[k] = static_cast<float>(a.number(8 + k, 255) / 255.0);
  if (a.failed()) return a.take_failure();
  gfx::paint_gradient(window_cell(in).borrow_mut()->frame, rect, angle, first, second);
  return Value::unit();
}

CallResult tex_noise(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  gfx::TextureRect rect = read_rect(a);
  float scale = a.f32(4, 4);
  std::uint32_t octaves = u32(a, 5, 4), seed = u32(a, 6, 0);
  if (a.failed()) return a.take_failure();
  // The palette is read by its display text after the numeric check, so a palette argument never
  // causes a failure. Without one, "rainbow" is used.
  std::string palette = arg_display_or_default(args, 7, "rainbow");
  // The noise function is passed in; paint_noise samples fractal value noise through this pointer.
  gfx::paint_noise(window_cell(in).borrow_mut()->frame, rect, scale, octaves, seed, palette,
                   &fbm_value_noise_2d);
  return Value::unit();
}

CallResult tex_ripple(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  gfx::TextureRect rect = read_rect(a);
  float freq = a.f32(4, 10), cu = a.f32(5, 0.5), cv = a.f32(6, 0.5), phase = a.f32(7, 0);
  if (a.failed()) return a.take_failure();
  std::string palette = arg_display_or_default(args, 8, "ocean");
  gfx::paint_ripple(window_cell(in).borrow_mut()->frame, rect, freq, cu, cv, phase, palette);
  return Value::unit();
}

CallResult tex_voronoi(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  gfx::TextureRect rect = read_rect(a);
  std::uint32_t cells = u32(a, 4, 16), seed = u32(a, 5, 42);
  if (a.failed()) return a.take_failure();
  std::string palette = arg_display_or_default(args, 6, "rainbow");
  gfx::paint_voronoi(window_cell(in).borrow_mut()->frame, rect, cells, seed, palette);
  return Value::unit();
}

CallResult tex_julia(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  gfx::TextureRect rect = read_rect(a);
  double cr = a.number(4, -0.7), ci = a.number(5, 0.27);
  std::uint32_t iterations = u32(a, 6, 64);
  if (a.failed()) return a.take_failure();
  std::string palette = arg_display_or_default(args, 7, "neon");
  gfx::paint_julia(window_cell(in).borrow_mut()->frame, rect, cr, ci, iterations, palette);
  return Value::unit();
}

CallResult tex_mandelbrot(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  gfx::TextureRect rect = read_rect(a);
  double zoom = a.number(4, 1), cr = a.number(5, -0.5), ci = a.number(6, 0);
  std::uint32_t iterations = u32(a, 7, 64);
  if (a.failed()) return a.take_failure();
  std::string palette = arg_display_or_default(args, 8, "psychedelic");
  gfx::paint_mandelbrot(window_cell(in).borrow_mut()->frame, rect, zoom, cr, ci, iterations,
                        palette);
  return Value::unit();
}

CallResult tex_spiral(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  gfx::TextureRect rect = read_rect(a);
  float twist = a.f32(4, 5), arms = a.f32(5, 8), time = a.f32(6, 0);
  if (a.failed()) return a.take_failure();
  std::string palette = arg_display_or_default(args, 7, "rainbow");
  gfx::paint_spiral(window_cell(in).borrow_mut()->frame, rect, twist, arms, time, palette);
  return Value::unit();
}

CallResult tex_halftone(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  gfx::TextureRect rect = read_rect(a);
  float cell = a.f32(4, 0.05), time = a.f32(5, 0);
  if (a.failed()) return a.take_failure();
  std::string palette = arg_display_or_default(args, 6, "rainbow");
  gfx::paint_halftone(window_cell(in).borrow_mut()->frame, rect, cell, time, palette);
  return Value::unit();
}

CallResult tex_freq_map(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  gfx::TextureRect rect = read_rect(a);
  float time = a.f32(4, 0), speed = a.f32(5, 0.3);
  if (a.failed()) return a.take_failure();
  std::string palette = arg_display_or_default(args, 6, "rainbow");
  // The bands are copied out, and the temporary borrow of the analysis service ends with this
  // statement, so that cell is not held while painting.
  std::vector<float> bands = *in.services.get<analysis::AnalysisService>().last_fft_bands.borrow();
  // Before any analysis has produced bands, 32 zero bands are used so the painter still gets a
  // non-empty spectrum.
  if (bands.empty()) bands.assign(32, 0.0f);
  gfx::paint_freq_map(window_cell(in).borrow_mut()->frame, rect, bands, time, speed, palette);
  return Value::unit();
}

// clang-format off
constexpr BuiltinEntry kTexturesBuiltins[] = {
    {BuiltinId::tex_checkerboard, tex_checkerboard},
    {BuiltinId::tex_freq_map, tex_freq_map},
    {BuiltinId::tex_gradient, tex_gradient},
    {BuiltinId::tex_halftone, tex_halftone},
    {BuiltinId::tex_julia, tex_julia},
    {BuiltinId::tex_mandelbrot, tex_mandelbrot},
    {BuiltinId::tex_noise, tex_noise},
    {BuiltinId::tex_ripple, tex_ripple},
    {BuiltinId::tex_spiral, tex_spiral},
    {BuiltinId::tex_voronoi, tex_voronoi},
};
// clang-format on

}  // namespace

// Exposes the file's private table of texture builtins as a read-only span.
std::span<const BuiltinEntry> textures_builtins() { return kTexturesBuiltins; }

}  // namespace kest::builtins
