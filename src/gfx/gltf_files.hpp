// The files a glTF model names (external buffers and images): read only from
// the model's own folder or below, symbolic links resolved, through the host
// library's regular-file reader, never from the working directory the glTF
// reader would try next.
#pragma once

#include <string>
#include <string_view>

namespace tinygltf {
class TinyGLTF;
}

namespace kest::gfx {

// The folder of the model file, as the glTF reader joins names to it: empty
// for a model in the working directory.
struct GltfFolder {
  std::string dir;
};

// Makes `reader` read named files only inside `folder`, which must outlive
// the load. A name that leaves the folder, by its text or through a symbolic
// link, fails the read with "outside the model's folder".
void read_files_inside(tinygltf::TinyGLTF& reader, GltfFolder& folder);

// Whether a name relative to a folder stays inside it: not absolute, and no
// ".." component that climbs above where it started.
bool stays_inside_folder(std::string_view relative);

}  // namespace kest::gfx
