/*
 * Draws two additive glow shapes into a 3-D draw list: a cone of light from an apex down to a
 * ring, and a flat pool of light. Both first dim the intensity by the fog at their anchor point
 * and skip drawing when little remains. They then switch the list to additive blending, push fans
 * of shaded triangles that fade to black at the rim, and restore the script's global blend.
 */
#include "gfx/glows.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "gfx/numeric.hpp"
#include "gfx/triangles_3d.hpp"

namespace kest::gfx {
namespace {

constexpr float kTurn = 2.0f * std::numbers::pi_v<float>;

using Unit3 = std::array<float, 3>;

float faded_intensity(const Camera& camera, const Fog& fog, Vec3 at, float intensity) {
  // Full fog gives a factor of 1 and so an intensity of 0; with a fog factor of 0.6, an intensity
  // of 1 drops to 0.4.
  return intensity * (1.0f - fog_factor(fog, camera.view_depth(at.x, at.y, at.z)));
}

Unit3 scaled(Unit3 c, float k) {
  // Each channel is clamped to 1 after scaling, so bright colours saturate instead of exceeding
  // the unit range.
  return {std::min(c[0] * k, 1.0f), std::min(c[1] * k, 1.0f), std::min(c[2] * k, 1.0f)};
}

ColourVertex vertex(Vec3 p, Unit3 c) { return {p.x, p.y, p.z, c[0], c[1], c[2]}; }

Vec3 ring_point(Vec3 centre, float radius, float height, float angle) {
  // The height replaces the centre's y, so each ring lies on a given level around the centre's x
  // and z.
  return {centre.x + radius * std::cos(angle), height, centre.z + radius * std::sin(angle)};
}

void begin_additive(DrawList& list) {
  list.blend = 1;
  list.alpha = 1.0f;
}
void end_additive(DrawList& list, GlobalBlend global) {
  list.blend = global.blend;
  // The alpha is restored from the global setting clamped to 0..1, so the list ends in the
  // script's own blend state.
  list.alpha = clamp_or_low(global.alpha, 0.0f, 1.0f);
}

}  // namespace

bool draw_light_beam_3d(DrawList& list, const Camera& camera, const Fog& fog, GlobalBlend global,
                        std::array<float, 3> colour, Vec3 apex, float floor_y, float radius,
                        float intensity) {
  float k = faded_intensity(camera, fog, apex, intensity);
  // A NaN radius or intensity fails these tests too, so nothing is pushed and the caller gets
  // false.
  if (!(radius > 0.01f) || !(k > 0.004f)) return false;
  Unit3 top = scaled(colour, k * 0.85f);
  Unit3 inner = {top[0] * 0.2f, top[1] * 0.2f, top[2] * 0.2f};
  constexpr Unit3 kBlack{0, 0, 0};
  float rim_y = floor_y - 0.2f;
  begin_additive(list);
  // There are fourteen slices of a full turn, and the last ends at 2π, closing the cone. The outer
  // fan fades to black at the full radius, while the inner fan adds a 20% ring at 0.45 of the
  // radius that brightens the core.
  for (int i = 0; i < 14; ++i) {
    float a0 = static_cast<float>(i) / 14.0f * kTurn;
    float a1 = static_cast<float>(i + 1) / 14.0f * kTurn;
    push_shaded_triangle_3d(list, camera, vertex(apex, top),
                            vertex(ring_point(apex, radius, rim_y, a0), kBlack),
                            vertex(ring_point(apex, radius, rim_y, a1), kBlack));
    push_shaded_triangle_3d(list, camera, vertex(apex, top),
                            vertex(ring_point(apex, 0.45f * radius, rim_y, a0), inner),
                            vertex(ring_point(apex, 0.45f * radius, rim_y, a1), inner));
  }
  end_additive(list, global);
  return true;
}

bool draw_light_pool_3d(DrawList& list, const Camera& camera, const Fog& fog, GlobalBlend global,
                        std::array<float, 3> colour, Vec3 centre, float radius, float intensity) {
  float k = faded_intensity(camera, fog, centre, intensity);
  if (!(radius > 0.01f) || !(k > 0.004f)) return false;
  Unit3 mid = scaled(colour, k);
  Unit3 ring = {mid[0] * 0.35f, mid[1] * 0.35f, mid[2] * 0.35f};
  constexpr Unit3 kBlack{0, 0, 0};
  float disc_y = centre.y - 0.22f;
  Vec3 hub{centre.x, disc_y, centre.z};
  begin_additive(list);
  for (int i = 0; i < 20; ++i) {
    float a0 = static_cast<float>(i) / 20.0f * kTurn;
    float a1 = static_cast<float>(i + 1) / 20.0f * kTurn;
    Vec3 i0 = ring_point(centre, 0.5f * radius, disc_y, a0);
    Vec3 i1 = ring_point(centre, 0.5f * radius, disc_y, a1);
    Vec3 o0 = ring_point(centre, radius, disc_y, a0);
    Vec3 o1 = ring_point(centre, radius, disc_y, a1);
    push_shaded_triangle_3d(list, camera, vertex(hub, mid), vertex(i0, ring), vertex(i1, ring));
    // These two triangles form one quad from the half-radius ring out to the black rim.
    push_shaded_triangle_3d(list, camera, vertex(i0, ring), vertex(o0, kBlack), vertex(o1, kBlack));
    push_shaded_triangle_3d(list, camera, vertex(i0, ring), vertex(o1, kBlack), vertex(i1, ring));
  }
  end_additive(list, global);
  return true;
}

}  // namespace kest::gfx
