// Renders every draw-list scene of the raster benchmarks with 1, 2 and 8
// workers and prints one FNV-1a hash of the frame (and depth buffer) per
// scene and worker count. With --check FILE it compares them with a list
// written before (by --write FILE) and fails on any difference, so a speed
// change that moves a pixel is caught. With --picture FILE it prints the hash
// of a picture file's decoded pixels, whatever its compression.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "gfx/canvas.hpp"
#include "gfx/picture_io.hpp"
#include "gfx/raster.hpp"
#include "gfx/shapes2d.hpp"
#include "host/workers.hpp"
#include "raster_scenes.hpp"

namespace {

using namespace kest::gfx;
namespace scenes = kest::bench;

// Each byte is XORed into the state, which is then multiplied by the prime, wrapping modulo 2^64;
// the result depends on byte order, so equal bytes in a different order hash differently.
struct Hash {
  std::uint64_t h = 1469598103934665603ull;
  void add(const void* data, std::size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 1099511628211ull;
  }
};

struct Target {
  FrameBuffer frame;
  DepthBuffer depth;
  Target() { frame.resize(scenes::kSceneWidth, scenes::kSceneHeight); }
  // Pixel bytes are hashed before depth bytes. Scenes that pass no depth buffer leave it as
  // constructed, so only the pixels vary for them.
  std::uint64_t hash() const {
    Hash h;
    h.add(frame.pixels.data(), frame.pixels.size() * sizeof(frame.pixels[0]));
    h.add(depth.data(), depth.size() * sizeof(float));
    return h.h;
  }
};

using Render = std::function<void(Target&, kest::host::WorkerPool&)>;

// Each entry renders one scene into a fresh Target with the pool it is given. The flush helper
// copies its draw list into the closure, so one list serves all three worker counts; the shapes
// and flat-fill entries rebuild their scenes on every call.
std::vector<std::pair<std::string, Render>> scene_list() {
  auto flush = [](std::vector<DrawItem> items, bool depth, bool antialias) {
    return [items, depth, antialias](Target& t, kest::host::WorkerPool& pool) {
      flush_draw_list(items, t.frame, depth ? &t.depth : nullptr, true, antialias, pool);
    };
  };
  std::vector<std::pair<std::string, Render>> out;
  out.emplace_back("flat-opaque", flush(scenes::triangle_scene(200, DrawKind::kFlatTriangle, false),
                                        false, false));
  out.emplace_back(
      "shaded-depth",
      flush(scenes::triangle_scene(200, DrawKind::kShadedTriangle, false), true, false));
  out.emplace_back("translucent",
                   flush(scenes::triangle_scene(200, DrawKind::kFlatTriangle, true), false, false));
  out.emplace_back("mixed-depth", flush(scenes::mixed_scene(), true, false));
  out.emplace_back("antialiased-lines", [](Target& t, kest::host::WorkerPool& pool) {
    // Ceiling division gives one band per worker: 820 rows with 8 workers gives (820 + 7) / 8 =
    // 103 rows, so 8 bands cover all rows, the last one partly.
    int per_band =
        (t.frame.height + static_cast<int>(pool.workers()) - 1) / static_cast<int>(pool.workers());
    raster_band_pass(scenes::line_scene(), whole_frame(t.frame), nullptr, per_band, true, pool);
  });
  out.emplace_back("shapes", [](Target& t, kest::host::WorkerPool& pool) {
    scenes::ShapeScene scene;
    DrawList list;
    scene.build(list);
    flush_draw_list(list.take_items(), t.frame, &t.depth, true, false, pool);
  });
  out.emplace_back("flat-fill", [](Target& t, kest::host::WorkerPool& pool) {
    const auto triangles = scenes::flat_fill_scene();
    draw_in_bands(whole_frame(t.frame), pool, [&](const Canvas& c) {
      for (const auto& tri : triangles) {
        fill_triangle_2d(c, tri.colour, tri.x[0], tri.y[0], tri.x[1], tri.y[1], tri.x[2], tri.y[2]);
      }
    });
  });
  return out;
}

int hash_picture(const std::string& path) {
  auto loaded = load_picture(path);
  if (const auto* error = std::get_if<std::string>(&loaded)) {
    std::cerr << path << ": " << *error << '\n';
    return 1;
  }
  const Picture& picture = std::get<Picture>(loaded);
  Hash h;
  // Width and height go in before the pixels, so a 2 x 8 and a 4 x 4 picture with the same bytes
  // still hash differently.
  h.add(&picture.width, sizeof picture.width);
  h.add(&picture.height, sizeof picture.height);
  h.add(picture.rgba.data(), picture.rgba.size());
  std::printf("%016llx\n", static_cast<unsigned long long>(h.h));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  std::string path = argc > 2 ? argv[2] : "";
  if (mode == "--picture" && !path.empty()) return hash_picture(path);
  // --print needs no path, while --write and --check need one; anything else, including --picture
  // with no path, gets the usage text.
  if ((mode != "--write" && mode != "--check" && mode != "--print") ||
      (mode != "--print" && path.empty())) {
    std::cerr
        << "usage: kest-frame-hashes --print | --write FILE | --check FILE | --picture FILE\n";
    return 2;
  }
  std::ostringstream lines;
  for (const auto& [name, render] : scene_list()) {
    // A new pool and Target per worker count keep pixels from one run out of the next. Each output
    // line is "name workers hash".
    for (std::size_t workers : {1, 2, 8}) {
      kest::host::WorkerPool pool(workers);
      Target target;
      render(target, pool);
      char hex[17];
      // Sixteen zero-padded hex digits plus the terminator fill hex exactly.
      std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(target.hash()));
      lines << name << ' ' << workers << ' ' << hex << '\n';
    }
  }
  if (mode == "--print") {
    std::cout << lines.str();
    return 0;
  }
  if (mode == "--write") {
    // Writes exactly the text that --check later compares with.
    std::ofstream(path) << lines.str();
    return 0;
  }
  std::ifstream in(path);
  std::stringstream expected;
  expected << in.rdbuf();
  // A file that cannot be opened fails here too. The comparison is exact, so adding a scene or
  // reordering them also fails until the list is written again; the current lines are printed for
  // comparison.
  if (!in || expected.str() != lines.str()) {
    std::cerr << "frame hashes differ from " << path << ":\n" << lines.str();
    return 1;
  }
  std::cout << "frame hashes match " << path << '\n';
  return 0;
}
