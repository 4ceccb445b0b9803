#include "runtime/modules.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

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

  std::ifstream in(*found, std::ios::binary);
  std::string text;
  if (in) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) {
    int err = errno;
    return ModuleError{ModuleError::Kind::Unreadable,
                       fmt::format("use: failed to read '{}': {}", path,
                                   err ? std::strerror(err) : "read error")};
  }
  if (fs::is_directory(*found, ec)) {
    return ModuleError{ModuleError::Kind::Unreadable,
                       fmt::format("use: failed to read '{}': {}", path, std::strerror(EISDIR))};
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
