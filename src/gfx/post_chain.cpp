/*
 * Stores the post builtins' arguments in PostSettings, bounding them as the header states, and
 * runs the passes over a ready frame in one fixed order.
 */
#include "gfx/post_chain.hpp"

#include <algorithm>

#include "gfx/ambient_occlusion.hpp"
#include "gfx/bloom.hpp"
#include "gfx/fxaa.hpp"
#include "gfx/numeric.hpp"
#include "gfx/outlines.hpp"
#include "gfx/planes.hpp"
#include "gfx/toon.hpp"

namespace kest::gfx {

void set_ssao(PostSettings& s, float strength, float radius, float range) {
  s.ao_strength = clamp_or_low(strength, 0.0f, 1.0f);
  // Written as comparisons so NaN fails them and takes the bound: a NaN radius becomes 1.
  s.ao_radius = radius >= 1.0f ? radius : 1.0f;
  s.ao_range = range >= 0.01f ? range : 0.01f;
}

void set_toon_outlines(PostSettings& s, float width, double colour, float threshold) {
  // Width and threshold are kept as given; paint_depth_outlines limits the width itself.
  s.outline_width = width;
  s.outline_colour = to_u32(colour);
  s.outline_depth_threshold = threshold;
}

void set_bloom(PostSettings& s, float strength, float threshold) {
  s.bloom_strength = strength > 0.0f ? strength : 0.0f;
  s.bloom_threshold = clamp_or_low(threshold, 0.0f, 0.99f);
}

void set_fxaa(PostSettings& s, double on) { s.fxaa = truncates_nonzero(on); }

void run_post_passes(FrameBuffer& frame, const DepthBuffer& depth, const PostSettings& s,
                     const ToneRamp& tone_ramp, host::WorkerPool& pool) {
  if (!frame_ready(frame)) return;
  apply_ambient_occlusion(frame, depth, s.ao_strength, s.ao_radius, s.ao_range, pool);
  // Outlines run before the tone pass, which strips the marks they use to skip 2-D drawing and
  // already painted pixels.
  paint_depth_outlines(frame, depth, s.outline_width, s.outline_colour, s.outline_depth_threshold,
                       pool);
  apply_tone_pass(frame, tone_ramp, pool);
  apply_bloom(frame, s.bloom_strength, s.bloom_threshold, pool);
  if (s.fxaa) apply_fxaa(frame, pool);
}

}  // namespace kest::gfx
