/*
 * Builds the scenes that the raster benchmarks time, as draw items or as a plain triangle array.
 * Each free function seeds its own std::mt19937 with a fixed number, so every call returns the
 * same items. The two scene structs set up their camera and lights once in the constructor, and
 * then build pushes one frame into a caller's list. ShapeScene::build reuses its cache and its
 * placed mesh from call to call, while LitGridScene::build is const and only reads its camera and
 * scene.
 */
#include "raster_scenes.hpp"

#include <cmath>
#include <random>

#include "gfx/lines_3d.hpp"
#include "gfx/shape_draw.hpp"
#include "gfx/triangles_3d.hpp"

namespace kest::bench {

using namespace kest::gfx;

std::vector<DrawItem> triangle_scene(int count, DrawKind kind, bool translucent) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> ux(-kSceneWidth / 2.0f, kSceneWidth),
      uy(-kSceneHeight / 2.0f, kSceneHeight), ud(0, 50);
  // Half the frame in each direction (680 x 410). Since x starts in [-680, 1360), the boxes reach
  // past both the left and the right edge.
  const float w = kSceneWidth / 2.0f, h = kSceneHeight / 2.0f;
  DrawList list;
  for (int i = 0; i < count; ++i) {
    float x = ux(rng), y = uy(rng);
    // Alternately the upper-left and the lower-right half of a w x h box.
    bool lower = i % 2 == 1;
    // The depths are drawn in brace order, left to right, so the random stream is the same on
    // every call.
    ScreenVertex v[3] = {{x, y, ud(rng), 0}, {x + w, y, ud(rng), 0}, {x, y + h, ud(rng), 0}};
    // The extra depth draw for odd triangles shifts the stream for every later triangle, so
    // reordering these draws changes the whole scene.
    if (lower) v[0] = {x + w, y + h, ud(rng), 0};
    // Only the low 24 bits of the draw are kept as the colour.
    Rgb c = static_cast<Rgb>(rng()) & 0xFFFFFF;
    // When translucent is false the list's alpha and blend are never touched here. When it is
    // true, blend runs through the values 0 to 5.
    if (translucent) {
      list.alpha = 0.5f;
      list.blend = static_cast<std::uint8_t>(i % 6);
    }
    if (kind == DrawKind::kShadedTriangle) {
      // The three vertex colours are c, c with its middle byte flipped, and c with its low byte
      // flipped.
      v[0].colour = c;
      v[1].colour = c ^ 0x00FF00;
      v[2].colour = c ^ 0x0000FF;
      list.push_polygon_fan(v, false, 4);
    } else {
      // The flat path passes only positions and depths, so the vertex colour fields stay 0.
      list.push_triangle(c, v[0].x, v[0].y, v[0].depth, v[1].x, v[1].y, v[1].depth, v[2].x, v[2].y,
                         v[2].depth);
    }
  }
  return list.take_items();
}

std::vector<DrawItem> mixed_scene() {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> ux(0, kSceneWidth), uy(0, kSceneHeight), leg(40, 160),
      ud(0, 20);
  DrawList list;
  for (int i = 0; i < 2000; ++i) {
    // The second loop never resets alpha, so the list still holds 0.6 while the lines are pushed.
    list.alpha = 0.6f;
    list.blend = static_cast<std::uint8_t>(i % 6);
    float x = ux(rng), y = uy(rng), a = leg(rng), b = leg(rng);
    // The right angle sits at (x, y), with legs a across and b down, each from 40 to 160.
    list.push_flat_triangle(static_cast<Rgb>(rng()) & 0xFFFFFF, ud(rng), x, y, x + a, y, x, y + b);
  }
  for (int i = 0; i < 1000; ++i) {
    list.blend = static_cast<std::uint8_t>(i % 6);
    list.push_line(static_cast<Rgb>(rng()) & 0xFFFFFF, ud(rng), ux(rng), uy(rng), ux(rng), uy(rng));
  }
  return list.take_items();
}

std::vector<DrawItem> line_scene() {
  std::mt19937 rng(3);
  // Endpoints may lie up to 50 pixels outside each edge, so some lines are clipped.
  std::uniform_real_distribution<float> ux(-50, kSceneWidth + 50), uy(-50, kSceneHeight + 50);
  DrawList list;
  for (int i = 0; i < 2000; ++i) {
    float x0 = ux(rng), y0 = uy(rng), x1 = ux(rng), y1 = uy(rng);
    // Blend alternates between 0 and 1 only.
    list.blend = static_cast<std::uint8_t>(i % 2);
    list.push_line(static_cast<Rgb>(rng()) & 0xFFFFFF, 1, x0, y0, x1, y1);
  }
  return list.take_items();
}

std::vector<FlatTriangle> flat_fill_scene() {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> unit(0, 1);
  std::vector<FlatTriangle> out;
  auto add = [&](float lo, float hi) {
    // A leg is a fraction of the frame between lo and hi. For lo 1/3 and hi 1/2, leg_x falls in
    // [453, 680). For the small call, leg_x falls in [9.95, 66.3) because it scales by the width,
    // while leg_y falls in [6, 40).
    float leg_x = lo * kSceneWidth + unit(rng) * (hi - lo) * kSceneWidth;
    float leg_y = lo * kSceneHeight + unit(rng) * (hi - lo) * kSceneHeight;
    // x + leg_x and y + leg_y stay within the frame, so no triangle leaves it.
    float x = unit(rng) * (kSceneWidth - leg_x), y = unit(rng) * (kSceneHeight - leg_y);
    FlatTriangle t{};
    t.x = {x, x + leg_x, x + unit(rng) * leg_x};
    t.y = {y + unit(rng) * leg_y, y, y + leg_y};
    // out.size() counts across both loops, so the alternate winding keeps alternating from the
    // large triangles into the small ones.
    if (out.size() % 2 == 1) std::swap(t.x[1], t.x[2]), std::swap(t.y[1], t.y[2]);
    t.colour = static_cast<Rgb>(rng()) & 0xFFFFFF;
    out.push_back(t);
  };
  for (int i = 0; i < 10; ++i) add(1.0f / 3, 1.0f / 2);
  for (int i = 0; i < 3000; ++i) add(6.0f / kSceneHeight, 40.0f / kSceneHeight);
  return out;
}

namespace {
// The shape for index i is kShapeNames[i % 5], so this order fixes which shape lands where.
const char* const kShapeNames[] = {"sphere", "torus", "capsule", "gear", "icosphere"};
}

ShapeScene::ShapeScene() {
  camera.centre_x = kSceneWidth / 2.0f;
  camera.centre_y = kSceneHeight / 2.0f;
  camera.focal = 600;
  camera.distance = 14;
  for (int i = 0; i < 4; ++i) {
    // The four lights lie on a circle of radius 6 at height -4, at angles 0, 1.6, 3.2 and 4.8
    // radians.
    scene.lights.push_back(
        make_light(std::cos(i * 1.6) * 6, -4, std::sin(i * 1.6) * 6, 1, 0.9, 0.8, 1, 0));
  }
}

void ShapeScene::build(DrawList& list) {
  ShapeDrawStyle style;
  for (int i = 0; i < 200; ++i) {
    const Mesh* unit = cache.get(kShapeNames[i % 5], 0, 0, 0);
    // placed is refilled from the unit mesh for each shape, so each place_mesh starts from the
    // cached shape rather than from the previous placement.
    placed.positions = unit->positions;
    placed.triangles = unit->triangles;
    placed.edges = unit->edges;
    ShapeTransform t;
    // This gives a 20 x 10 grid centred on the origin. For i = 47 that is x -2.5, y -2.5, z 1.5
    // (47 % 7 = 5) and ry 4.7.
    t.x = static_cast<float>(i % 20) - 9.5f;
    t.y = static_cast<float>(i / 20) - 4.5f;
    t.z = static_cast<float>(i % 7) * 0.3f;
    t.sx = t.sy = t.sz = 0.4f;
    t.ry = static_cast<float>(i) * 0.1f;
    place_mesh(placed, t);
    draw_mesh_lit(list, camera, scene, style, placed, 0);
  }
  for (int i = 0; i < 300; ++i) {
    // 300 steps of 0.021 reach 6.279 radians, just short of one full turn, of vertical white
    // segments at radius 8.
    float a = static_cast<float>(i) * 0.021f;
    push_segment_3d(list, camera, 0xFFFFFF, {std::cos(a) * 8, -5, std::sin(a) * 8},
                    {std::cos(a) * 8, 5, std::sin(a) * 8});
  }
}

LitGridScene::LitGridScene() {
  camera.centre_x = kSceneWidth / 2.0f;
  camera.centre_y = kSceneHeight / 2.0f;
  // The focal length equals the frame height, 820.
  camera.focal = kSceneHeight;
  camera.distance = 9;
  camera.cos_yaw = std::cos(0.3f);
  camera.sin_yaw = std::sin(0.3f);
  camera.cos_pitch = std::cos(0.45f);
  camera.sin_pitch = std::sin(0.45f);
  scene.lights = {
      make_light(4, -4, 4, 255, 240, 220, 1.1, 0), make_light(-4, -3, -3, 80, 120, 255, 0.8, 20),
      make_light(0, -6, 0, 255, 255, 255, 0.5, 0), make_light(5, -1, -5, 255, 120, 60, 0.7, 14)};
  scene.vertex.ambient = 0.2f;
  scene.fog = make_fog(20, 24, 40, -2, 9);
}

void LitGridScene::build(DrawList& list) const {
  auto height = [](float x, float z) {
    return std::sin(x * 1.3f) * 0.3f + std::cos(z * 0.9f) * 0.3f;
  };
  // 100 x 100 cells 0.12 wide span -6 to 6 in x and z. Each cell is split along its a-c diagonal
  // into two triangles, which gives 20,000.
  for (int j = 0; j < 100; ++j) {
    float z0 = static_cast<float>(j) * 0.12f - 6, z1 = z0 + 0.12f;
    // The row colour runs from (80, 150, 220) at j = 0 to (179, 150, 121) at j = 99, so every
    // channel stays within 0 to 255.
    FaceStyle style{
        pack_rgb(80 + static_cast<std::uint32_t>(j), 150, 220 - static_cast<std::uint32_t>(j)),
        false};
    for (int i = 0; i < 100; ++i) {
      float x0 = static_cast<float>(i) * 0.12f - 6, x1 = x0 + 0.12f;
      Vec3 a{x0, height(x0, z0), z0}, b{x1, height(x1, z0), z0};
      Vec3 c{x1, height(x1, z1), z1}, d{x0, height(x0, z1), z1};
      push_lit_triangle_3d(list, camera, scene, style, a, b, c);
      push_lit_triangle_3d(list, camera, scene, style, a, c, d);
    }
  }
}

}  // namespace kest::bench
