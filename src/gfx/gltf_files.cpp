#include "gfx/gltf_files.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include <tiny_gltf.h>

#include "host/files.hpp"

namespace kest::gfx {
namespace {

// The part of a path the reader joined to the folder, or none when the path
// does not start with the folder (the reader's second try, the working
// directory).
std::optional<std::string_view> inside_part(const std::string& path, const GltfFolder& folder) {
  std::string_view p = path;
  if (folder.dir.empty()) return p;
  std::string_view dir = folder.dir;
  if (p.substr(0, dir.size()) != dir) return std::nullopt;
  p.remove_prefix(dir.size());
  if (dir.back() == '/') return p;
  if (p.empty() || p.front() != '/') return std::nullopt;
  return p.substr(1);
}

bool exists(const std::string& path, void* user) {
  auto part = inside_part(path, *static_cast<GltfFolder*>(user));
  if (!part) return false;
  // A name that leaves the folder "exists", so that the read says why it fails.
  if (!stays_inside_folder(*part)) return true;
  struct stat st {};
  return path.find('\0') == std::string::npos && ::stat(path.c_str(), &st) == 0;
}

std::string unexpanded(const std::string& path, void*) { return path; }

// Where a name inside the folder really is, every symbolic link resolved, when
// that is still inside the folder (itself resolved): 0, or the errno of a
// failed resolution, or -1 when a link leads out.
int resolve_inside(const std::string& path, const GltfFolder& folder, std::string& real) {
  if (path.find('\0') != std::string::npos) return ENOENT;
  std::error_code error;
  const std::filesystem::path file = std::filesystem::canonical(path, error);
  if (error) return error.value();
  const std::filesystem::path root =
      std::filesystem::canonical(folder.dir.empty() ? "." : folder.dir, error);
  if (error) return error.value();
  // Compared by whole components, so "m2/x" is not inside "m".
  if (std::mismatch(root.begin(), root.end(), file.begin(), file.end()).first != root.end()) {
    return -1;
  }
  real = file.string();
  return 0;
}

bool read_whole(std::vector<unsigned char>* out, std::string* err, const std::string& path,
                void* user) {
  const auto& folder = *static_cast<GltfFolder*>(user);
  auto part = inside_part(path, folder);
  std::string real;
  int resolved = part && stays_inside_folder(*part) ? resolve_inside(path, folder, real) : -1;
  if (resolved < 0) {
    if (err) *err = "outside the model's folder";
    return false;
  }
  if (resolved > 0) {
    if (err) *err = read_failure_text(resolved);
    return false;
  }
  // The resolved name, so that what is read is what was checked.
  std::string bytes;
  if (int e = read_regular_file(real, bytes, kMaxWholeFileBytes)) {
    if (err) *err = read_failure_text(e);
    return false;
  }
  out->assign(bytes.begin(), bytes.end());
  return true;
}

bool no_write(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
  if (err) *err = "models are not written";
  return false;
}

}  // namespace

bool stays_inside_folder(std::string_view relative) {
  if (!relative.empty() && relative.front() == '/') return false;
  long depth = 0;
  while (!relative.empty()) {
    std::size_t slash = relative.find('/');
    std::string_view part = relative.substr(0, slash);
    if (part == "..") {
      if (--depth < 0) return false;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    if (slash == std::string_view::npos) break;
    relative.remove_prefix(slash + 1);
  }
  return true;
}

void read_files_inside(tinygltf::TinyGLTF& reader, GltfFolder& folder) {
  tinygltf::FsCallbacks callbacks{};
  callbacks.FileExists = &exists;
  callbacks.ExpandFilePath = &unexpanded;
  callbacks.ReadWholeFile = &read_whole;
  callbacks.WriteWholeFile = &no_write;
  callbacks.user_data = &folder;
  reader.SetFsCallbacks(callbacks);
}

}  // namespace kest::gfx
