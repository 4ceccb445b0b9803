// Files a glTF model names: read only from the model's own folder or below,
// never from the working directory, and never a device or pipe.
#include "gfx/gltf_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <variant>

#include "../pipe_nudge.hpp"
#include "gfx/gltf_model.hpp"
#include "gltf_test_files.hpp"
#include "temp_dir.hpp"

namespace kest::gfx {
namespace {

TEST(GltfFiles, BufferFilesComeOnlyFromTheModelsFolder) {
  testing::ScopedWorkDir dir;
  kest::testing::MeshFile file = kest::testing::one_triangle();
  const std::vector<unsigned char> buffer = file.buffer();
  const std::string bytes(buffer.begin(), buffer.end());
  testing::write_text("secret.bin", bytes);
  testing::write_text("only_here.bin", bytes);
  testing::write_text("models/tri.bin", bytes);
  testing::write_text("models/sub/tri.bin", bytes);
  ASSERT_EQ(::mkfifo("models/pipe.bin", 0600), 0);
  test_support::PipeWriterNudge nudge("models/pipe.bin");
  const std::string absolute = (dir.path() / "secret.bin").string();
  const struct {
    std::string uri;
    const char* error;  // a part of the error text; null when the model loads
  } cases[] = {
      {"tri.bin", nullptr},
      {"sub/tri.bin", nullptr},
      {"./sub/../tri.bin", nullptr},
      {"sub%2Ftri.bin", nullptr},
      {"../secret.bin", "outside the model's folder"},
      {"sub/../../secret.bin", "outside the model's folder"},
      {"%2E%2E/secret.bin", "outside the model's folder"},
      {absolute, "outside the model's folder"},
      {"/models/tri.bin", "outside the model's folder"},
      {"pipe.bin", "not a regular file"},
      {"sub", "Is a directory"},
      {"only_here.bin", "File not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    file.bin_name = c.uri;
    testing::write_text("models/tri.gltf", file.json());
    auto result = load_gltf_model("models/tri.gltf");
    if (c.error == nullptr) {
      EXPECT_TRUE(std::holds_alternative<GltfModel>(result));
    } else {
      ASSERT_TRUE(std::holds_alternative<std::string>(result));
      EXPECT_NE(std::get<std::string>(result).find(c.error), std::string::npos)
          << std::get<std::string>(result);
    }
  }
  // A model in the working directory may name its own files, and no others.
  file.bin_name = "only_here.bin";
  testing::write_text("here.gltf", file.json());
  EXPECT_TRUE(std::holds_alternative<GltfModel>(load_gltf_model("here.gltf")));
  file.bin_name = "../secret.bin";
  testing::write_text("here.gltf", file.json());
  EXPECT_TRUE(std::holds_alternative<std::string>(load_gltf_model("here.gltf")));
}

TEST(GltfFiles, NamesThatStayInsideTheFolder) {
  const struct {
    const char* name;
    bool inside;
  } cases[] = {
      {"a.bin", true}, {"./a.bin", true},    {"sub/../a.bin", true}, {"sub//x/../../a", true},
      {"", true},      {"../a.bin", false},  {"sub/../../a", false}, {"/etc/hostname", false},
      {"..", false},   {"a/./../..", false},
  };
  for (const auto& c : cases) EXPECT_EQ(stays_inside_folder(c.name), c.inside) << c.name;
}

}  // namespace
}  // namespace kest::gfx
