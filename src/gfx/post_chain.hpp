// The post-processing chain that turns the rasterised frame into the shown
// image, its settings, and the two per-frame hooks of the window's present
// road. In order: ambient occlusion, depth-edge outlines, the tone pass
// (always; it also strips every mark), bloom, anti-aliasing. The frame blur
// follows the chain at present. Depth of field and screen distortion are not
// part of the chain: their builtins apply them at once (depth_of_field.hpp,
// distortion.hpp).
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/canvas.hpp"
#include "gfx/colour.hpp"
#include "gfx/textures.hpp"
#include "host/workers.hpp"

namespace kest::gfx {

struct PostSettings {
  float ao_strength = 0.0f;    // ambient occlusion on when > 0
  float ao_radius = 6.0f;      // tap distance in pixels
  float ao_range = 12.0f;      // depth difference over which an occluder counts
  float outline_width = 0.0f;  // outlines on when > 0
  Rgb outline_colour = 0;
  float outline_depth_threshold = 0.05f;
  ToneRamp tone_ramp = reset_tone_ramp();  // four stops: every frame is toned
  float bloom_strength = 0.0f;             // bloom on when > 0
  float bloom_threshold = 0.74f;
  bool fxaa = false;
  float trail_strength = 0.0f;  // frame blur at present, 0..0.95
};

// What the window state keeps of the post-processing between calls.
struct PostState {
  PostSettings settings;
  bool post_done = false;                      // `flush_post` ran the chain this frame
  std::vector<std::uint32_t> distort_scratch;  // the source of the last distortion
  std::vector<std::uint32_t> trail_history;    // the last blurred frame
};

// `set_ssao`: strength limited to 0..1, radius at least 1, range at least
// 0.01 (NaN taking the lower bound). The builtin passes 0.35, 6, 12 for
// missing arguments.
void set_ssao(PostSettings& s, float strength, float radius, float range);
// `toon_outlines`: the colour number limited to 0..4294967295 and truncated.
void set_toon_outlines(PostSettings& s, float width, double colour, float threshold);
// `set_bloom`: strength at least 0, threshold limited to 0..0.99 (NaN 0 both).
void set_bloom(PostSettings& s, float strength, float threshold);
// `set_fxaa`: on when the number truncated toward zero is not 0.
void set_fxaa(PostSettings& s, double on);
// `set_frame_blur`: strength limited to 0..0.95 (NaN 0); at 0 the history is freed.
void set_frame_blur(PostState& state, float strength);

// The chain over the frame. Nothing happens to an empty frame or one with
// fewer words than its size. Passes whose inputs are missing or too small
// are skipped: ambient occlusion and outlines need a depth buffer of at least
// the frame's pixel count (whatever flush last sized it), ambient occlusion a
// 4 x 4 frame, bloom 8 x 8, anti-aliasing 3 x 3.
void run_post_passes(FrameBuffer& frame, const DepthBuffer& depth, const PostSettings& settings,
                     host::WorkerPool& pool);

// The post step of `present`, after the flush: runs the chain unless
// `post_done` is set, clears `post_done`, then applies the frame blur.
// Returns the nanoseconds of the chain step (the toon phase).
std::int64_t present_post(PostState& state, FrameBuffer& frame, const DepthBuffer& depth,
                          host::WorkerPool& pool);

// `flush_post`, after its flush: runs the chain and sets `post_done` so that
// the next present does not run it again.
void run_post_now(PostState& state, FrameBuffer& frame, const DepthBuffer& depth,
                  host::WorkerPool& pool);

}  // namespace kest::gfx
