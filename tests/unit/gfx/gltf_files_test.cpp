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

// Loads `model` and expects it to load (`error` null) or to fail with a
// message holding `error`.
void expect_load(const std::string& model, const char* error) {
  auto result = load_gltf_model(model);
  if (error == nullptr) {
    EXPECT_TRUE(std::holds_alternative<GltfModel>(result));
  } else {
    ASSERT_TRUE(std::holds_alternative<std::string>(result));
    EXPECT_NE(std::get<std::string>(result).find(error), std::string::npos)
        << std::get<std::string>(result);
  }
}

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
    expect_load("models/tri.gltf", c.error);
  }
  // A model in the working directory may name its own files, and no others.
  file.bin_name = "only_here.bin";
  testing::write_text("here.gltf", file.json());
  EXPECT_TRUE(std::holds_alternative<GltfModel>(load_gltf_model("here.gltf")));
  file.bin_name = "../secret.bin";
  testing::write_text("here.gltf", file.json());
  EXPECT_TRUE(std::holds_alternative<std::string>(load_gltf_model("here.gltf")));
}

// The folder rule holds for where a name leads, not only for its text: links
// are resolved first, and a link that stays inside the folder still works.
TEST(GltfFiles, LinksAreResolvedBeforeTheFolderRule) {
  namespace fs = std::filesystem;
  testing::ScopedWorkDir dir;
  kest::testing::MeshFile file = kest::testing::one_triangle();
  const std::vector<unsigned char> buffer = file.buffer();
  const std::string bytes(buffer.begin(), buffer.end());
  for (const char* name : {"secret.bin", "outside/tri.bin", "models/tri.bin", "models/sub/tri.bin",
                           "models_2/tri.bin"}) {
    testing::write_text(name, bytes);
  }
  const struct {
    const char* link;
    fs::path target;
  } links[] = {
      {"models/out.bin", "../secret.bin"},
      {"models/abs_out.bin", dir.path() / "secret.bin"},
      {"models/outdir", "../outside"},
      {"models/sibling.bin", "../models_2/tri.bin"},
      {"models/chain_out.bin", "out.bin"},
      {"models/gone.bin", "../nothing.bin"},
      {"models/loop.bin", "loop.bin"},
      {"models/in.bin", "sub/tri.bin"},
      {"models/abs_in.bin", dir.path() / "models/tri.bin"},
      {"models/sub/up.bin", "../tri.bin"},
      {"models/chain_in.bin", "in.bin"},
      {"models/indir", "sub"},
      {"linked", "models"},
  };
  for (const auto& l : links) fs::create_symlink(l.target, l.link);
  const struct {
    const char* model;
    const char* uri;
    const char* error;  // a part of the error text; null when the model loads
  } cases[] = {
      {"models/tri.gltf", "out.bin", "outside the model's folder"},
      {"models/tri.gltf", "abs_out.bin", "outside the model's folder"},
      {"models/tri.gltf", "outdir/tri.bin", "outside the model's folder"},
      {"models/tri.gltf", "sibling.bin", "outside the model's folder"},
      {"models/tri.gltf", "chain_out.bin", "outside the model's folder"},
      {"models/tri.gltf", "gone.bin", "File not found"},
      {"models/tri.gltf", "loop.bin", "File not found"},
      {"models/tri.gltf", "in.bin", nullptr},
      {"models/tri.gltf", "abs_in.bin", nullptr},
      {"models/tri.gltf", "sub/up.bin", nullptr},
      {"models/tri.gltf", "chain_in.bin", nullptr},
      {"models/tri.gltf", "indir/tri.bin", nullptr},
      {"linked/tri.gltf", "tri.bin", nullptr},  // the folder itself reached by a link
      {"linked/tri.gltf", "out.bin", "outside the model's folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + c.uri);
    file.bin_name = c.uri;
    testing::write_text("models/tri.gltf", file.json());
    expect_load(c.model, c.error);
  }
  // A model in the working directory: its folder is the working directory.
  fs::create_symlink("secret.bin", "here.bin");
  fs::create_symlink("/etc/passwd", "host.bin");
  file.bin_name = "here.bin";
  testing::write_text("here.gltf", file.json());
  EXPECT_TRUE(std::holds_alternative<GltfModel>(load_gltf_model("here.gltf")));
  file.bin_name = "host.bin";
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
