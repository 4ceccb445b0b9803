// Frame, depth, post-processing and tone-ramp builtins on a small fake
// window: what each setter stores (with its limits and its failure leaving
// everything as it was), and pixel probes of the chain as present and
// flush_post run it, of the early flush and of the two frame effects.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "gfx/colour.hpp"
#include "gfx/draw_list.hpp"
#include "gfx/post_chain.hpp"
#include "host/workers.hpp"
#include "window_builtins_fixture.hpp"

namespace kest {
namespace {

// Short alias for the mark bit; the present probes below OR it into a pixel to show that a marked
// pixel skips the tone ramp and only loses the bit.
constexpr std::uint32_t kMark = gfx::kMarkBit;

// Each test starts from a freshly opened 32 by 24 window, so the frame, pixel writes and probes
// below all work on that size.
class PostBuiltins : public WindowBuiltinsTest {
 protected:
  // The 32 by 24 size is what later checks lean on: the depth buffer of 32*24 entries and
  // triangles reaching corner (31, 23).
  PostBuiltins() { ok("open_window", {num(32), num(24)}); }

  // Builds an all-number argument list; tests that need a text argument build their list by hand.
  ValueList nums(std::initializer_list<double> values) {
    ValueList out;
    for (double v : values) out.push_back(num(v));
    return out;
  }
  // Writes row-major at y*width+x, so (5, 0) lands at index 5; callers keep x and y inside the 32
  // by 24 frame.
  void set_pixel(int x, int y, std::uint32_t word) {
    auto state = cell().borrow_mut();
    state->frame.pixels[static_cast<std::size_t>(y * state->frame.width + x)] = word;
  }
  // A frame of distinct pixels, so that any move shows.
  void paint_gradient() {
    // Red is x*8 and green y*10, reaching 248 at x=31 and 230 at y=23, so each channel fits a byte
    // and every (x, y) gets its own colour.
    auto state = cell().borrow_mut();
    for (int y = 0; y < state->frame.height; ++y) {
      for (int x = 0; x < state->frame.width; ++x) {
        state->frame.pixels[static_cast<std::size_t>(y * state->frame.width + x)] = gfx::pack_rgb(
            static_cast<std::uint32_t>(x * 8), static_cast<std::uint32_t>(y * 10), 128);
      }
    }
  }
  // Returns a copy, so a value kept before a builtin runs stays a snapshot to compare against.
  std::vector<std::uint32_t> frame() { return cell().borrow()->frame.pixels; }
  gfx::PostSettings post() { return cell().borrow()->post; }
  gfx::ToneRamp ramp() { return cell().borrow()->tone_ramp; }
};

// The bare call and a numeric argument do not mean the same thing for every switch; each pair
// below pins one builtin's rule.
TEST_F(PostBuiltins, SwitchesAndTheirThresholds) {
  auto state = [&] { return cell().borrow(); };
  EXPECT_FALSE(state()->depth_test);
  ok("set_depth_test");
  EXPECT_TRUE(state()->depth_test);
  ok("set_depth_test", nums({0.9}));  // truncated to 0
  EXPECT_FALSE(state()->depth_test);

  // Antialias is on only for values above 0.5, so 0.5 itself leaves it off and 0.51 turns it on.
  EXPECT_FALSE(ok("get_antialias").truth());
  ok("set_antialias", nums({0.5}));
  EXPECT_FALSE(ok("get_antialias").truth());
  ok("set_antialias", nums({0.51}));
  EXPECT_TRUE(ok("get_antialias").truth());
  EXPECT_TRUE(state()->draw.antialias);
  // Off with 0, then the call with no argument turns it back on.
  ok("set_antialias", nums({0}));
  ok("set_antialias");
  EXPECT_TRUE(state()->draw.antialias);

  // A negative value switches linear light on, and the bare call switches it off, the opposite of
  // the bare set_depth_test.
  ok("set_color_space", nums({-2.5}));
  EXPECT_TRUE(state()->draw.linear_light);
  ok("set_color_space");
  EXPECT_FALSE(state()->draw.linear_light);

  // 0.9 counts as off, as it does for set_depth_test, and the bare call turns fxaa on.
  ok("set_fxaa", nums({0.9}));
  EXPECT_FALSE(post().fxaa);
  ok("set_fxaa");
  EXPECT_TRUE(post().fxaa);

  // The flag is cleared by hand first, so true afterwards can only come from clear_depth.
  cell().borrow_mut()->depth_clear_pending = false;
  ok("clear_depth");
  EXPECT_TRUE(state()->depth_clear_pending);
}

TEST_F(PostBuiltins, ChainSettingsAreLimited) {
  // Out-of-range values clamp: a strength of -1 becomes 0 and a threshold of 2 becomes 0.99; the
  // bare call then restores 0.45 and 0.74.
  ok("set_bloom", nums({-1, 2}));
  EXPECT_EQ(post().bloom_strength, 0.0f);
  EXPECT_EQ(post().bloom_threshold, 0.99f);
  ok("set_bloom");
  EXPECT_EQ(post().bloom_strength, 0.45f);
  EXPECT_EQ(post().bloom_threshold, 0.74f);

  ok("set_ssao");
  EXPECT_EQ(post().ao_strength, 0.35f);
  EXPECT_EQ(post().ao_radius, 6.0f);
  EXPECT_EQ(post().ao_range, 12.0f);
  // Strength 2 clamps to 1, radius 0.5 is raised to 1 and range 0 is raised to 0.01.
  ok("set_ssao", nums({2, 0.5, 0}));
  EXPECT_EQ(post().ao_strength, 1.0f);
  EXPECT_EQ(post().ao_radius, 1.0f);
  EXPECT_EQ(post().ao_range, 0.01f);

  ok("toon_outlines", nums({2, 0x123456, 0.2}));
  EXPECT_EQ(post().outline_width, 2.0f);
  EXPECT_EQ(post().outline_colour, 0x123456u);
  EXPECT_EQ(post().outline_depth_threshold, 0.2f);
  // A colour of 1e20 saturates to 0xFFFFFFFF, and leaving out the third argument sets the
  // threshold to 0.05.
  ok("toon_outlines", nums({1, 1e20}));
  EXPECT_EQ(post().outline_colour, 0xFFFFFFFFu);
  EXPECT_EQ(post().outline_depth_threshold, 0.05f);

  // 2 is capped at 0.95; the following present is what fills the blur history.
  ok("set_frame_blur", nums({2}));
  EXPECT_EQ(cell().borrow()->window.frame_blur, 0.95f);
  ok("present");
  EXPECT_FALSE(cell().borrow()->window.blur_history.empty());
  // A negative amount sets the blur to 0 and frees the history storage, not just its contents.
  ok("frame_blur", nums({-1}));
  EXPECT_EQ(cell().borrow()->window.frame_blur, 0.0f);
  EXPECT_EQ(cell().borrow()->window.blur_history.capacity(), 0u);
}

// Every number is read before anything changes.
TEST_F(PostBuiltins, AFailedConversionChangesNothing) {
  // Known values first, so the failed call can be seen to leave strength at 0.3 even though its
  // own first argument converted.
  ok("set_bloom", nums({0.3, 0.5}));
  EXPECT_EQ(error("set_bloom", {num(0.9), text("x")}), "cannot convert 'x' to number");
  EXPECT_EQ(post().bloom_strength, 0.3f);
  EXPECT_EQ(error("set_depth_test", {text("on")}), "cannot convert 'on' to number");
  // A failed tone_stop leaves the default four stops in place.
  EXPECT_EQ(error("tone_stop", {num(0.5), text("lvl")}), "cannot convert 'lvl' to number");
  EXPECT_EQ(ramp().stops.size(), 4u);

  // The second argument may be text, but the first and the third are converted as numbers.
  EXPECT_EQ(error("toon_highlight", {text("a")}), "cannot convert 'a' to number");
  ok("toon_highlight", {num(1), text("b")});
  EXPECT_EQ(error("toon_highlight", {num(1), text("b"), text("c")}),
            "cannot convert 'c' to number");
}

TEST_F(PostBuiltins, ToneRampBuiltins) {
  // Stops are kept sorted by position, with positions and values clamped to 0..1.
  ok("tone_ramp_clear");
  EXPECT_TRUE(ramp().stops.empty());
  ok("tone_stop", nums({0.5, 0.2}));
  ok("tone_stop", nums({0.1, 0.9}));
  // 2 and -1 clamp to position 1 and value 0, so this stop ends up last.
  ok("tone_stop", nums({2, -1}));
  ok("tone_stop", nums({0.5, 0.7}));  // after the earlier stop at 0.5
  const float expected[][2] = {{0.1f, 0.9f}, {0.5f, 0.2f}, {0.5f, 0.7f}, {1.0f, 0.0f}};
  ASSERT_EQ(ramp().stops.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(ramp().stops[i].position, expected[i][0]) << i;
    EXPECT_EQ(ramp().stops[i].value, expected[i][1]) << i;
  }

  // Softness clamps to 1 while highlight_keep is checked to stay at 0.65.
  ok("tone_soft", nums({1.5}));
  EXPECT_EQ(ramp().softness, 1.0f);
  EXPECT_EQ(ramp().highlight_keep, 0.65f);

  // Smoothing turns on only above 0.5; 0.50000001 still leaves it off.
  struct Smooth {
    double flag;
    bool on;
  } smooth[] = {{0.5, false}, {0.50000001, false}, {0.51, true}};
  for (const Smooth& row : smooth) {
    ok("tone_smooth", nums({row.flag}));
    EXPECT_EQ(ramp().smooth, row.on) << row.flag;
  }

  // With one argument c1 takes it and c2 is 2/3; tone_bezier_off then clears the flag but keeps
  // c1.
  ok("tone_bezier", nums({0.2}));
  EXPECT_TRUE(ramp().bezier);
  EXPECT_EQ(ramp().bezier_c1, 0.2f);
  EXPECT_EQ(ramp().bezier_c2, 2.0f / 3.0f);
  ok("tone_bezier_off");
  EXPECT_FALSE(ramp().bezier);
  EXPECT_EQ(ramp().bezier_c1, 0.2f);

  // Everything returns to reset_tone_ramp's values: second stop (0.25, 0.5), softness 0.32, smooth
  // and bezier off.
  ok("tone_ramp_reset");
  gfx::ToneRamp fresh = gfx::reset_tone_ramp();
  ASSERT_EQ(ramp().stops.size(), fresh.stops.size());
  EXPECT_EQ(ramp().stops[1].position, 0.25f);
  EXPECT_EQ(ramp().stops[1].value, 0.5f);
  EXPECT_EQ(ramp().softness, 0.32f);
  EXPECT_FALSE(ramp().smooth);
  EXPECT_FALSE(ramp().bezier);
}

TEST_F(PostBuiltins, ShadowSmoothAndTheCurveBuiltinsShareTheSettings) {
  // shadow_smooth drives the same ramp fields as tone_smooth and tone_bezier: 1 turns both on with
  // c1 0.533 and c2 0.467.
  ok("shadow_smooth", nums({1}));
  EXPECT_TRUE(ramp().bezier);
  EXPECT_TRUE(ramp().smooth);
  EXPECT_NEAR(ramp().bezier_c1, 0.533f, 1e-6);
  EXPECT_NEAR(ramp().bezier_c2, 0.467f, 1e-6);
  // 0.05 turns both off again.
  ok("shadow_smooth", nums({0.05}));
  EXPECT_FALSE(ramp().bezier);
  EXPECT_FALSE(ramp().smooth);
  // Bezier is on here, and the bare shadow_smooth turns it off, so no argument acts as a low
  // value.
  ok("tone_bezier");
  ok("shadow_smooth");
  EXPECT_FALSE(ramp().bezier);
}

// The default ramp maps every unmarked pixel that is not black at present.
TEST_F(PostBuiltins, PresentRunsTheDefaultToneRamp) {
  // Grey 0x80 darkens a step, grey 0x40 brightens to 0x4B, pure red stays and pure blue drops to
  // 0xB2.
  struct Probe {
    std::uint32_t in, out;
  } probes[] = {
      {0x808080, 0x7F7F7F},         {0x404040, 0x4B4B4B}, {0xFF0000, 0xFF0000},
      {0x0000FF, 0x0000B2},         {0x010000, 0x010000},  // luminance below 1.5
      {0x404040 | kMark, 0x404040},                        // marked: only the mark goes
  };
  // The six probes sit in row 0, inside the 32 pixel width.
  for (int i = 0; i < 6; ++i) set_pixel(i, 0, probes[i].in);
  ok("present");
  for (int i = 0; i < 6; ++i) EXPECT_EQ(pixel(i, 0), probes[i].out) << i;

  // With no stops the ramp leaves colours alone, yet present still strips the mark bit from pixel
  // 1.
  ok("tone_ramp_clear");
  set_pixel(0, 0, 0x808080);
  set_pixel(1, 0, 0x808080 | kMark);
  ok("present");
  EXPECT_EQ(pixel(0, 0), 0x808080u);
  EXPECT_EQ(pixel(1, 0), 0x808080u);
}

// flush_post runs the chain once; the present of that frame does not run it
// again, so whatever is drawn after flush_post reaches the screen unmapped.
TEST_F(PostBuiltins, FlushPostRunsTheChainOncePerFrame) {
  // flush_post maps 0x404040 to 0x4B4B4B as present does, and sets post_already_run so that
  // present skips the chain and clears the flag.
  set_pixel(0, 0, 0x404040);
  ok("flush_post");
  EXPECT_EQ(pixel(0, 0), 0x4B4B4Bu);
  EXPECT_TRUE(cell().borrow()->post_already_run);
  set_pixel(1, 0, 0x404040);
  ok("present");
  EXPECT_EQ(pixel(0, 0), 0x4B4B4Bu);
  EXPECT_EQ(pixel(1, 0), 0x404040u);
  EXPECT_FALSE(cell().borrow()->post_already_run);
  ok("present");  // the next frame runs it again
  EXPECT_NE(pixel(1, 0), 0x404040u);

  // With the chain swapped for a counter, post_now followed by present shows one run for the
  // frame.
  int runs = 0;
  cell().borrow_mut()->post_chain = [&](builtins::WindowState&) { ++runs; };
  ok("post_now");
  ok("present");
  EXPECT_EQ(runs, 1);
}

TEST_F(PostBuiltins, EarlyFlushDrawsTheListAndConsumesTheDepthClear) {
  // render_3d leaves a depth clear pending for the next flush.
  ok("render_3d");
  EXPECT_TRUE(cell().borrow()->depth_clear_pending);

  // Depth testing on, so the flush writes depths; the white triangle at depth 2 covers the
  // upper-left half, (2, 2) included.
  ok("set_depth_test");
  cell().borrow_mut()->draw_list.push_flat_triangle(0xFFFFFF, 2.0f, 0, 0, 31, 0, 0, 23);
  // flush_3d draws and empties the list, consumes the pending clear and sizes the depth buffer to
  // the 32 by 24 window.
  ok("flush_3d");
  {
    auto state = cell().borrow();
    EXPECT_FALSE(state->depth_clear_pending);
    EXPECT_TRUE(state->draw_list.items.empty());
    EXPECT_EQ(state->depth.size(), 32u * 24u);
    EXPECT_EQ(state->frame.at(2, 2) & 0xFFFFFF, 0xFFFFFFu);
  }
  // Further away than the kept depth: hidden.
  cell().borrow_mut()->draw_list.push_flat_triangle(0x00FF00, 5.0f, 0, 0, 31, 0, 0, 23);
  // No clear is pending after the flush, so depth 2 is kept and the green triangle at 5 loses.
  ok("render_3d");
  EXPECT_EQ(pixel(2, 2) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(PostBuiltins, DepthOfFieldNeedsADepthTestedFlush) {
  // Without a depth buffer depth_of_field leaves the gradient untouched.
  paint_gradient();
  std::vector<std::uint32_t> before = frame();
  ok("depth_of_field", nums({30, 60, 6, 0}));
  EXPECT_EQ(frame(), before);  // no depth buffer yet

  ok("set_depth_test");
  // All corners are at negative coordinates, off the frame, so no pixel receives a depth.
  cell().borrow_mut()->draw_list.push_flat_triangle(0xFFFFFF, 1.0f, -1, -1, -1, -0.5f, -0.5f, -1);
  ok("render_3d");  // sizes the depth buffer; nothing covers a pixel
  before = frame();
  // dof and depth_blur are the same effect called under other names.
  ok("dof", nums({30, 60, 6, 0}));
  EXPECT_NE(frame(), before);  // pixels without a depth are fully blurred
  before = frame();
  ok("depth_blur", nums({30, 60, 1e300}));  // the radius is bounded by the frame
  EXPECT_NE(frame(), before);
}

TEST_F(PostBuiltins, ScreenDistortMovesPixelsInsideTheFrame) {
  // An amount of 0 leaves the frame unchanged.
  paint_gradient();
  std::vector<std::uint32_t> source = frame();
  ok("screen_distort", nums({0, 1}));
  EXPECT_EQ(frame(), source);

  std::set<std::uint32_t> colours(source.begin(), source.end());
  // Positive amounts, huge ones included, must change the frame using only colours already in it,
  // so pixels are moved rather than blended; -3 is checked only for size.
  for (double amount : {8.0, 5000.0, 1e12, -3.0}) {
    ok("screen_distort", nums({amount, 0.7, 2}));
    std::vector<std::uint32_t> out = frame();
    if (amount > 0) {
      EXPECT_NE(out, source) << amount;
      for (std::uint32_t p : out) ASSERT_TRUE(colours.count(p)) << amount;
    }
    EXPECT_EQ(out.size(), source.size());
    // Restored before each amount, so every distortion starts from the same gradient.
    cell().borrow_mut()->frame.pixels = source;
  }
}

TEST_F(PostBuiltins, LineHueCycleIsProcessWide) {
  // The cycle lives in gfx, not in the window state, so it outlasts the window; the bare call sets
  // speed back to 0.
  ok("set_line_hue_cycle", nums({2}));
  EXPECT_EQ(gfx::line_hue_cycle().speed, 2.0);
  EXPECT_GT(gfx::line_hue_cycle().start, 0.0);
  ok("set_line_hue_cycle");
  EXPECT_EQ(gfx::line_hue_cycle().speed, 0.0);
}

}  // namespace
}  // namespace kest
