#include "runtime/modules.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>
#include <unicode/ustring.h>

#include "syntax/parser.hpp"

namespace kest {
namespace fs = std::filesystem;

namespace {

const char* const kExtensions[] = {".kest", ".kestzh", ".kestko", ".kestja", ".kestth"};

bool path_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// Reads a whole file; 0 on success, otherwise the error number. Directories fail.
int read_whole_file(const std::string& path, std::string& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return EISDIR;
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return err;
    }
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return 0;
}

bool valid_utf8(const std::string& s) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8(nullptr, 0, &length, s.data(), static_cast<int32_t>(s.size()), &status);
  return status == U_BUFFER_OVERFLOW_ERROR || status == U_STRING_NOT_TERMINATED_WARNING ||
         U_SUCCESS(status);
}

}  // namespace

std::optional<std::string> find_module_file(const std::string& path, const std::string& base) {
  fs::path b(base);
  std::vector<fs::path> candidates;
  for (const char* ext : kExtensions) candidates.push_back(b / (path + ext));
  candidates.push_back(b / path);
  candidates.emplace_back(path + ".kest");
  candidates.emplace_back(path);
  for (const fs::path& c : candidates) {
    if (path_exists(c)) return c.string();
  }
  return std::nullopt;
}

std::variant<ModuleFile, ModuleError> load_module_file(const std::string& path,
                                                       const std::string& base,
                                                       std::unordered_set<std::string>& loaded) {
  std::optional<std::string> found = find_module_file(path, base);
  if (!found) {
    return ModuleError{ModuleError::Kind::NotFound,
                       fmt::format("use: cannot find module '{}'", path)};
  }
  std::error_code ec;
  fs::path canonical = fs::canonical(*found, ec);
  std::string key = ec ? *found : canonical.string();
  ModuleFile out;
  if (!loaded.insert(key).second) {
    out.already_loaded = true;
    return out;
  }

  std::string text;
  if (int err = read_whole_file(*found, text)) {
    return ModuleError{ModuleError::Kind::Unreadable,
                       fmt::format("use: failed to read '{}': {}", path, std::strerror(err))};
  }
  if (!valid_utf8(text)) {
    return ModuleError{ModuleError::Kind::Unreadable,
                       fmt::format("use: failed to read '{}': stream did not contain valid UTF-8",
                                   path)};
  }
  ParseResult parsed = parse_source(text);
  if (!parsed.ok()) {
    return ModuleError{ModuleError::Kind::Parse,
                       fmt::format("use: parse error in '{}': {}", path, *parsed.error)};
  }
  fs::path parent = fs::path(*found).parent_path();
  if (!parent.empty()) out.dir = parent.string();
  out.items = std::move(parsed.items);
  return out;
}

}  // namespace kest
