// The post-processing chain that turns the rasterised frame into the shown
// image, and its settings. In order: ambient occlusion, depth-edge outlines,
// the tone pass (always; it also strips every mark), bloom, anti-aliasing.
// Depth of field and screen distortion are not part of the chain: their
// builtins apply them at once (depth_of_field.hpp, distortion.hpp).
#pragma once

#include "gfx/canvas.hpp"
#include "gfx/colour.hpp"
#include "gfx/textures.hpp"
#include "host/workers.hpp"

namespace kest::gfx {

// The post settings of the window state (the tone ramp, which the tone
// builtins edit, is kept beside them and passed in).
struct PostSettings {
  float ao_strength = 0.0f;    // ambient occlusion on when > 0
  float ao_radius = 6.0f;      // tap distance in pixels
  float ao_range = 12.0f;      // depth difference over which an occluder counts
  float outline_width = 0.0f;  // outlines on when > 0
  Rgb outline_colour = 0;
  float outline_depth_threshold = 0.05f;
  float bloom_strength = 0.0f;  // bloom on when > 0
  float bloom_threshold = 0.74f;
  bool fxaa = false;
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

// The chain over the frame: present's post step (unless `flush_post` ran it
// this frame) and `flush_post` after its flush. Nothing happens to an empty
// frame or one with fewer words than its size. Passes whose inputs are
// missing or too small are skipped: ambient occlusion and outlines need a
// depth buffer of at least the frame's pixel count (whatever flush last sized
// it), ambient occlusion a 4 x 4 frame, bloom 8 x 8, anti-aliasing 3 x 3.
void run_post_passes(FrameBuffer& frame, const DepthBuffer& depth, const PostSettings& settings,
                     const ToneRamp& tone_ramp, host::WorkerPool& pool);

}  // namespace kest::gfx
