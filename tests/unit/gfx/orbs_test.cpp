// Orb figures under the initial camera (view depth = z, screen x = 960 +
// 1080 x / (5 + z), near plane at z = 0.05 - 5): the sphere-figure point,
// the swarm hash, spiral counts and colours, near clipping of spiral
// segments, and the particle dots.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "gfx/orbs.hpp"

namespace kest::gfx {
namespace {

constexpr float kHalfPi = std::numbers::pi_v<float> / 2;

TEST(Orbs, SphereFigurePointTurnsThenTilts) {
  // The local point (1, 0, 0) turned a quarter about y goes to -z (bright
  // side); a quarter tilt about x then sends it to +y.
  OrbPoint p = sphere_figure_point({1, 2, 3}, 2, SphereTurn::of(kHalfPi, 0), kHalfPi, 0, 1);
  EXPECT_NEAR(p.position.x, 1.0f, 1e-6f);
  EXPECT_NEAR(p.position.z, 2.0f, 1e-6f);
  EXPECT_NEAR(p.brightness, 0.75f, 1e-6f);
  p = sphere_figure_point({}, 1, SphereTurn::of(kHalfPi, kHalfPi), kHalfPi, 0, 1);
  EXPECT_NEAR(p.position.y, 1.0f, 1e-6f);
  EXPECT_NEAR(p.brightness, 0.5f, 1e-6f);
  // A vanishing radius leaves the brightness at one half.
  EXPECT_EQ(sphere_figure_point({}, 0, {}, kHalfPi, kHalfPi, 1).brightness, 0.5f);
}

TEST(Orbs, HashValues) {
  EXPECT_EQ(orb_hash(0), 0.0f);
  EXPECT_EQ(orb_hash(1), 9368219.0f / 16777216.0f);
  EXPECT_EQ(orb_hash(0x320DB224), 980668.0f / 16777216.0f);
  EXPECT_EQ(orb_hash(0xFFFFFFFF), 10805382.0f / 16777216.0f);
}

TEST(Orbs, ShellPoleAndBrightness) {
  OrbShell orb;
  orb.centre = {1, 2, 3};
  orb.radius = 2;
  OrbPoint pole = orb_shell_point(orb, 0.3f, 1.0f, 0.0f);
  EXPECT_FLOAT_EQ(pole.position.y, 4.0f);
  EXPECT_FLOAT_EQ(pole.brightness, 0.5f);
  orb.tilt = kHalfPi;  // the pole tips toward +z: the dark side
  EXPECT_NEAR(orb_shell_point(orb, 0, 1, 0).brightness, 0.0f, 1e-6f);
  orb.tilt = -kHalfPi;
  EXPECT_NEAR(orb_shell_point(orb, 0, 1, 0).brightness, 1.0f, 1e-6f);
}

TEST(Orbs, ShellSpiralCounts) {
  const std::pair<int, std::size_t> cases[] = {{0, 1}, {-5, 1}, {1, 1}, {10, 10}, {100, 48}};
  for (auto [count, spirals] : cases) {
    DrawList list;
    OrbShell orb;
    orb.count = count;
    draw_orb_shell(list, Camera{}, orb);
    EXPECT_EQ(list.items.size(), 2 * spirals * 96) << count;
  }
}

TEST(Orbs, ShellFirstSegments) {
  DrawList list;
  OrbShell orb;
  orb.count = 1;
  draw_orb_shell(list, Camera{}, orb);
  ASSERT_EQ(list.items.size(), 192u);
  // From the pole (0, 1, 0) to the point at t = 1/96, turning +1: z > 0.
  const DrawItem& first = list.items[0];
  EXPECT_EQ(first.kind, DrawKind::kLine);
  EXPECT_FLOAT_EQ(first.v[0].x, 960.0f);
  EXPECT_FLOAT_EQ(first.v[0].y, 756.0f);
  EXPECT_NEAR(first.sort_depth, 0.0062606f, 1e-6f);
  EXPECT_EQ(first.colour, pack_rgb(128, 128, 130));  // f = 0.5572
  // The first spiral turning -1 mirrors it in z.
  const DrawItem& mirrored = list.items[96];
  EXPECT_FLOAT_EQ(mirrored.v[0].y, 756.0f);
  EXPECT_NEAR(mirrored.sort_depth, -first.sort_depth, 1e-6f);
  EXPECT_EQ(mirrored.colour, pack_rgb(129, 129, 132));  // f = 0.5628
}

TEST(Orbs, ShellNearClipping) {
  // Tilted a quarter turn, every spiral runs from depth -4 + 1 to -4 - 1
  // with depth -4 + cos(pi t): it crosses the near plane (-4.95) between
  // t = 86/96 and 87/96. Segments 1..86 are whole, 87 is cut at the plane,
  // the rest are dropped.
  DrawList list;
  OrbShell orb;
  orb.centre = {0, 0, -4};
  orb.tilt = kHalfPi;
  orb.count = 1;
  Camera camera;
  draw_orb_shell(list, camera, orb);
  ASSERT_EQ(list.items.size(), 2u * 87u);
  for (std::size_t spiral : {0u, 87u}) {
    float d86 = -4.0f + std::cos(std::numbers::pi_v<float> * 86.0f / 96.0f);
    const DrawItem& cut = list.items[spiral + 86];
    EXPECT_NEAR(cut.sort_depth, (d86 + camera.near_threshold()) * 0.5f, 1e-4f);
    // The cut end lies on the plane, 0.05 in front of the eye: far out.
    EXPECT_GT(std::hypot(cut.v[1].x - 960.0f, cut.v[1].y - 540.0f), 5000.0f);
    EXPECT_GT(list.items[spiral + 85].sort_depth, -4.95f);
  }
  // Wholly behind the plane: nothing.
  list.items.clear();
  orb.centre = {0, 0, -8};
  draw_orb_shell(list, camera, orb);
  EXPECT_TRUE(list.items.empty());
}

bool same_items(const DrawList& a, const DrawList& b) {
  if (a.items.size() != b.items.size()) return false;
  for (std::size_t i = 0; i < a.items.size(); ++i) {
    const DrawItem &x = a.items[i], &y = b.items[i];
    if (x.colour != y.colour || x.sort_depth != y.sort_depth || x.v[0].x != y.v[0].x ||
        x.v[0].y != y.v[0].y || x.v[1].x != y.v[1].x || x.v[1].y != y.v[1].y) {
      return false;
    }
  }
  return true;
}

TEST(Orbs, ParticleDots) {
  DrawList list;
  OrbParticles swarm;
  swarm.count = 2;
  draw_orb_particles(list, Camera{}, 1920, 1080, swarm);
  ASSERT_EQ(list.items.size(), 2u);
  // Particle 0 is on the dim side: a one-point line; particle 1 on the
  // bright side (above 0.7): two pixels wide.
  const DrawItem& dim = list.items[0];
  EXPECT_NEAR(dim.v[0].x, 882.0808f, 2e-3f);
  EXPECT_NEAR(dim.v[0].y, 393.2802f, 2e-3f);
  EXPECT_NEAR(dim.sort_depth, 0.0106596f, 1e-6f);
  EXPECT_EQ(dim.v[1].x, dim.v[0].x);
  EXPECT_EQ(dim.v[1].y, dim.v[0].y);
  EXPECT_EQ(dim.colour, pack_rgb(126, 126, 126));
  const DrawItem& bright = list.items[1];
  EXPECT_NEAR(bright.v[0].x, 1030.1984f, 2e-3f);
  EXPECT_NEAR(bright.sort_depth, -0.6453692f, 1e-6f);
  EXPECT_EQ(bright.v[1].x, bright.v[0].x + 1.0f);
  EXPECT_EQ(bright.v[1].y, bright.v[0].y);
  EXPECT_EQ(bright.colour, pack_rgb(209, 209, 209));
}

TEST(Orbs, ParticlesRepeatAndCountLimits) {
  OrbParticles swarm;
  swarm.time = 3.7f;
  swarm.r = 40;
  DrawList a, b;
  draw_orb_particles(a, Camera{}, 1920, 1080, swarm);
  draw_orb_particles(b, Camera{}, 1920, 1080, swarm);
  EXPECT_EQ(a.items.size(), 160u);
  EXPECT_TRUE(same_items(a, b));
  swarm.time = 3.8f;  // drifting with time
  DrawList c;
  draw_orb_particles(c, Camera{}, 1920, 1080, swarm);
  EXPECT_FALSE(same_items(a, c));

  const std::pair<int, std::size_t> cases[] = {{0, 1}, {-5, 1}, {5000, 4000}};
  for (auto [count, dots] : cases) {
    DrawList list;
    swarm.count = count;
    draw_orb_particles(list, Camera{}, 1920, 1080, swarm);
    EXPECT_EQ(list.items.size(), dots) << count;
  }
}

TEST(Orbs, ParticlesOutsideTheFrameOrBehindPushNothing) {
  OrbParticles swarm;
  DrawList list;
  swarm.count = 1;
  // Particle 0 projects to (882, 393): a frame of 882 x 1080 misses it by a
  // pixel, one of 883 x 394 holds it.
  draw_orb_particles(list, Camera{}, 882, 1080, swarm);
  EXPECT_TRUE(list.items.empty());
  draw_orb_particles(list, Camera{}, 1920, 393, swarm);
  EXPECT_TRUE(list.items.empty());
  draw_orb_particles(list, Camera{}, 883, 394, swarm);
  EXPECT_EQ(list.items.size(), 1u);
  list.items.clear();
  swarm.count = 160;
  swarm.centre = {40, 0, 0};  // off to the right
  draw_orb_particles(list, Camera{}, 1920, 1080, swarm);
  EXPECT_TRUE(list.items.empty());
  swarm.centre = {0, 0, -9};  // behind the eye
  draw_orb_particles(list, Camera{}, 1920, 1080, swarm);
  EXPECT_TRUE(list.items.empty());
  draw_orb_particles(list, Camera{}, 0, 0, OrbParticles{});  // no frame
  EXPECT_TRUE(list.items.empty());
}

}  // namespace
}  // namespace kest::gfx
