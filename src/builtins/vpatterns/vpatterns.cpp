// Vector pattern builtins (`vtex_*`): read the nine frame numbers (origin,
// u axis, v axis) and the pattern's own, then push the pattern's segments
// onto the frame's draw list with a copy of the camera. Counts are read as
// unsigned integers (negative and NaN 0); one call pushes at most
// kMaxPatternSegments segments.
#include <algorithm>
#include <span>

#include "builtins/family.hpp"
#include "builtins/window/number_args.hpp"
#include "builtins/window/window_state.hpp"
#include "gfx/line_patterns_3d.hpp"
#include "gfx/vector_patterns.hpp"

namespace kest::builtins {
namespace {

// Reader walks the argument positions in order, starting at 9, just after the nine frame numbers.
// Each real() or count() call consumes the next position, so the order of calls in a pattern's
// lambda fixes its argument layout. In vtex_pagoda, for example, tiers is 9, half_width is 10, and
// so on up to hue at 15.
struct Reader {
  explicit Reader(const ValueList& args) : a(args) {}
  NumberArgs a;
  std::size_t next = 9;
  float real(double fallback) { return a.f32(next++, fallback); }
  // Counts go through gfx::pattern_count, so negative and NaN inputs become 0 rather than wrapping
  // around.
  std::uint64_t count(double fallback) { return gfx::pattern_count(a.number(next++, fallback)); }
};

// With no arguments the frame sits at the origin with u = (1,0,0) and v = (0,0,1), so patterns lie
// in the x–z plane by default.
gfx::PatternFrame read_frame(NumberArgs& a) {
  gfx::PatternFrame f;
  f.origin = {a.f32(0, 0), a.f32(1, 0), a.f32(2, 0)};
  f.axis_u = {a.f32(3, 1), a.f32(4, 0), a.f32(5, 0)};
  f.axis_v = {a.f32(6, 0), a.f32(7, 0), a.f32(8, 1)};
  return f;
}

// Reads the frame, lets `read` fill the pattern's arguments, then draws.
template <typename Args, typename ReadFn>
CallResult run_pattern(Interpreter& in, ValueList& args,
                       void (*draw)(gfx::PatternSink&, const Args&), ReadFn read) {
  // Every number is read before the window state is borrowed. The lambda keeps reading after an
  // earlier bad value, and the single failed() check then covers both the frame and the pattern's
  // own arguments.
  Reader r(args);
  gfx::PatternFrame frame = read_frame(r.a);
  Args p;
  read(r, p);
  if (r.a.failed()) return r.a.take_failure();
  // The mutable borrow lasts until return, so the draw call runs while the window state is held.
  auto state = window_cell(in).borrow_mut();
  gfx::Camera camera = state->camera;
  // The sink appends segments to the live draw list, projecting them with the camera copy and the
  // frame read above.
  gfx::DrawListSink sink(state->draw_list, camera, frame);
  draw(sink, p);
  return Value::unit();
}

CallResult vtex_pagoda(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  // Pagoda arguments start at 9: tier count (default 5), half width, tier height, narrowing,
  // overhang, time and hue.
  return run_pattern<gfx::PagodaArgs>(in, args, gfx::draw_vtex_pagoda, [](Reader& r, auto& p) {
    p.tiers = r.count(5);
    p.half_width = r.real(2);
    p.tier_height = r.real(1);
    p.narrowing = r.real(0.72);
    p.overhang = r.real(0.28);
    p.t = r.real(0);
    p.hue = r.real(0);
  });
}

CallResult vtex_torii(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  return run_pattern<gfx::ToriiArgs>(in, args, gfx::draw_vtex_torii, [](Reader& r, auto& p) {
    p.width = r.real(4);
    p.height = r.real(5);
    p.t = r.real(0);
    p.hue = r.real(0);
  });
}

CallResult vtex_spiked_cog(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  return run_pattern<gfx::SpikedCogArgs>(in, args, gfx::draw_vtex_spiked_cog,
                                         [](Reader& r, auto& p) {
                                           // The cog reads two counts, teeth at position 9 and
                                           // spokes at 13, with the three radii in between.
                                           p.teeth = r.count(12);
                                           p.radius = r.real(1);
                                           p.tip_radius = r.real(1.3);
                                           p.hub_radius = r.real(0.2);
                                           p.spokes = r.count(6);
                                           p.t = r.real(0);
                                           p.hue = r.real(0);
                                         });
}

CallResult vtex_yantra(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  return run_pattern<gfx::YantraArgs>(in, args, gfx::draw_vtex_yantra, [](Reader& r, auto& p) {
    // Yantra reads the pair count at position 9 and the size at 10, followed by time and hue.
    p.pairs = r.count(4);
    p.size = r.real(3);
    p.t = r.real(0);
    p.hue = r.real(0);
  });
}

CallResult vtex_chakra(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  return run_pattern<gfx::ChakraArgs>(in, args, gfx::draw_vtex_chakra, [](Reader& r, auto& p) {
    p.radius = r.real(2);
    p.spokes = r.count(8);
    p.t = r.real(0);
    p.hue = r.real(0);
  });
}

CallResult vtex_lotus(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  return run_pattern<gfx::LotusArgs>(in, args, gfx::draw_vtex_lotus, [](Reader& r, auto& p) {
    p.inner_radius = r.real(1);
    p.tip_radius = r.real(2);
    p.petals = r.count(12);
    p.t = r.real(0);
    p.hue = r.real(0);
  });
}

CallResult vtex_flower(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  return run_pattern<gfx::FlowerArgs>(in, args, gfx::draw_vtex_flower, [](Reader& r, auto& p) {
    p.radius = r.real(1);
    // The segment count sits at position 10, after the radius, because Reader hands out positions
    // in call order.
    p.segments = r.count(24);
    p.t = r.real(0);
    p.hue = r.real(0);
  });
}

CallResult vtex_spiral(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  return run_pattern<gfx::SpiralArgs>(in, args, gfx::draw_vtex_spiral, [](Reader& r, auto& p) {
    p.turns = r.real(3);
    p.radius = r.real(3);
    p.segments = r.count(120);
    p.t = r.real(0);
    p.hue = r.real(0);
  });
}

CallResult vtex_star(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  return run_pattern<gfx::StarArgs>(in, args, gfx::draw_vtex_star, [](Reader& r, auto& p) {
    p.points = r.count(6);
    p.outer_radius = r.real(2);
    p.inner_radius = r.real(1);
    p.spin = r.real(0.01);
    p.t = r.real(0);
    p.hue = r.real(0);
  });
}

CallResult vtex_tessellated(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  return run_pattern<gfx::TessellatedArgs>(in, args, gfx::draw_vtex_tessellated,
                                           [](Reader& r, auto& p) {
                                             // Two counts at positions 9 and 10 (columns, rows)
                                             // come before the cell size and wave settings at
                                             // 11–13.
                                             p.columns = r.count(14);
                                             p.rows = r.count(10);
                                             p.cell = r.real(0.6);
                                             p.amplitude = r.real(0.25);
                                             p.frequency = r.real(4);
                                             p.t = r.real(0);
                                             p.hue = r.real(0);
                                           });
}

CallResult vtex_halftone(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  return run_pattern<gfx::HalftoneArgs>(in, args, gfx::draw_vtex_halftone, [](Reader& r, auto& p) {
    p.columns = r.count(16);
    p.rows = r.count(12);
    p.cell_width = r.real(0.5);
    p.cell_height = r.real(0.5);
    p.mark = r.real(0.4);
    p.t = r.real(0);
    p.hue = r.real(0);
  });
}

CallResult vtex_hyperbolic_uv(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  return run_pattern<gfx::HyperbolicArgs>(in, args, gfx::draw_vtex_hyperbolic,
                                          [](Reader& r, auto& p) {
                                            p.radius = r.real(5);
                                            p.rings = r.count(12);
                                            p.radials = r.count(18);
                                            p.t = r.real(0);
                                            p.hue = r.real(0);
                                          });
}

CallResult vtex_letter_rain(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  return run_pattern<gfx::LetterRainArgs>(in, args, gfx::draw_vtex_letter_rain,
                                          [](Reader& r, auto& p) {
                                            // Letter rain uses the column and row counts at 9 and
                                            // 10, then spacing and speed at 11–13, then time and
                                            // hue.
                                            p.columns = r.count(16);
                                            p.rows = r.count(14);
                                            p.column_spacing = r.real(0.65);
                                            p.row_spacing = r.real(0.6);
                                            p.speed = r.real(0.025);
                                            p.t = r.real(0);
                                            p.hue = r.real(0);
                                          });
}

CallResult vtex_rings(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  return run_pattern<gfx::RingsArgs>(in, args, gfx::draw_vtex_rings, [](Reader& r, auto& p) {
    // Both counts come first here (rings at 9, segments at 10), unlike most patterns, which put a
    // radius before their counts.
    p.rings = r.count(6);
    p.segments = r.count(6);
    p.radius = r.real(3);
    p.twist = r.real(0);
    p.t = r.real(0);
    p.hue = r.real(0);
  });
}

// The grid is the engine's rainbow grid; its line counts are capped so that
// the columns + 1 and rows + 1 lines stay within the per-call segment limit.
CallResult vtex_grid(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  // Unlike the other patterns, the grid bypasses run_pattern and the sink. It draws straight into
  // the draw list with the frame's origin as its centre.
  Reader r(args);
  gfx::PatternFrame frame = read_frame(r.a);
  // For an even limit L, the cap is L/2 − 1, so the nu + 1 and nv + 1 lines come to at most (L/2 −
  // 1 + 1) × 2 = L segments.
  constexpr std::uint64_t kMaxLines = gfx::kMaxPatternSegments / 2 - 1;
  gfx::VtexGrid g;
  g.centre = frame.origin;
  g.u = frame.axis_u;
  g.v = frame.axis_v;
  // Counts are read at positions 9 and 10 and clamped before narrowing to 32 bits. Spacing follows
  // at 11–12, then time at 13 and phase at 14.
  g.nu = static_cast<std::uint32_t>(std::min(r.count(10), kMaxLines));
  g.nv = static_cast<std::uint32_t>(std::min(r.count(10), kMaxLines));
  g.su = r.real(1);
  g.sv = r.real(1);
  g.time = r.real(0);
  g.phase = r.real(0);
  // As in run_pattern, a failed read returns before the window state is touched.
  if (r.a.failed()) return r.a.take_failure();
  auto state = window_cell(in).borrow_mut();
  gfx::Camera camera = state->camera;
  gfx::draw_vtex_grid(state->draw_list, camera, g);
  return Value::unit();
}

// clang-format off
constexpr BuiltinEntry kVpatternsBuiltins[] = {
    {BuiltinId::vtex_chakra, vtex_chakra},
    {BuiltinId::vtex_flower, vtex_flower},
    {BuiltinId::vtex_grid, vtex_grid},
    {BuiltinId::vtex_halftone, vtex_halftone},
    {BuiltinId::vtex_hyperbolic_uv, vtex_hyperbolic_uv},
    {BuiltinId::vtex_letter_rain, vtex_letter_rain},
    {BuiltinId::vtex_lotus, vtex_lotus},
    {BuiltinId::vtex_pagoda, vtex_pagoda},
    {BuiltinId::vtex_rings, vtex_rings},
    {BuiltinId::vtex_spiked_cog, vtex_spiked_cog},
    {BuiltinId::vtex_spiral, vtex_spiral},
    {BuiltinId::vtex_star, vtex_star},
    {BuiltinId::vtex_tessellated, vtex_tessellated},
    {BuiltinId::vtex_torii, vtex_torii},
    {BuiltinId::vtex_yantra, vtex_yantra},
};
// clang-format on

}  // namespace

// Exposes the file's private table of vector pattern builtins as a read-only span.
std::span<const BuiltinEntry> vpatterns_builtins() { return kVpatternsBuiltins; }

}  // namespace kest::builtins
