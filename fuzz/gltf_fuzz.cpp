// libFuzzer target: glTF text and GLB files through the model loader, then
// the model queries and the generated, posed skeleton. Named files are looked for
// in a folder that does not exist, so nothing on the machine is read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "gfx/gltf_model.hpp"
#include "gfx/skeleton.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view file(reinterpret_cast<const char*>(data), size);
  auto loaded = kest::gfx::parse_gltf_model(file, "/nonexistent/kest-fuzz-model");
  auto* model = std::get_if<kest::gfx::GltfModel>(&loaded);
  if (model == nullptr) return 0;
  (void)kest::gfx::gltf_triangle_count(*model);
  std::string name;
  (void)kest::gfx::copy_gltf_joint_name(*model, 0, name);
  (void)kest::gfx::auto_rig_model(*model);
  const float angles[] = {0.5f, -0.25f, 1.0f};
  (void)kest::gfx::pose_skeleton_matrices(*model, angles);
  return 0;
}
