/*
 * Turns a `use` path into parsed items. find_module_file tries candidate paths in a fixed order.
 * load_module_file then keys the file by its canonical path in the caller's `loaded` set, reads it
 * within a size limit, checks UTF-8 and parses it. Each failure comes back as a ModuleError of its
 * own kind instead of an exception.
 */
#include "runtime/modules.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>

#include "host/utf8.hpp"
#include "runtime/host_io.hpp"
#include "syntax/parser.hpp"

namespace kest {
namespace fs = std::filesystem;

namespace {

// The order sets precedence: when both x.kest and x.kestzh exist, x.kest is chosen.
const char* const kExtensions[] = {".kest", ".kestzh", ".kestko", ".kestja", ".kestth"};

bool path_exists(const fs::path& p) {
  std::error_code ec;
  // With the error_code overload, a filesystem error counts as absent instead of throwing.
  return fs::exists(p, ec);
}

}  // namespace

std::optional<std::string> find_module_file(const std::string& path, const std::string& base) {
  fs::path b(base);
  std::vector<fs::path> candidates;
  // For path "lib/x" and base "src", this tries src/lib/x.kest through src/lib/x.kestth, then
  // src/lib/x, then lib/x.kest and lib/x from the working directory.
  for (const char* ext : kExtensions) candidates.push_back(b / (path + ext));
  candidates.push_back(b / path);
  candidates.emplace_back(path + ".kest");
  candidates.emplace_back(path);
  for (const fs::path& c : candidates) {
    if (path_exists(c)) return c.string();
  }
  return std::nullopt;
}

std::string module_depth_message(const std::string& path) {
  return fmt::format("use: module depth limit ({}) exceeded at '{}'", kMaxModuleDepth, path);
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
  // Resolves "..", "." and symlinks, so two spellings of one file share a key; if resolution
  // fails, the found path is the key.
  fs::path canonical = fs::canonical(*found, ec);
  std::string key = ec ? *found : canonical.string();
  ModuleFile out;
  // The key is recorded before reading, so a module that uses itself is seen as already loaded,
  // and the key stays in the set even if reading or parsing below fails.
  if (!loaded.insert(key).second) {
    out.already_loaded = true;
    return out;
  }

  std::string text;
  // read_regular_file returns a nonzero code on failure or when the file exceeds
  // kMaxWholeFileBytes.
  if (int err = read_regular_file(*found, text, kMaxWholeFileBytes)) {
    std::string why = read_failure_text(err);
    return ModuleError{ModuleError::Kind::Unreadable,
                       fmt::format("use: failed to read '{}': {}", path, why)};
  }
  if (!is_valid_utf8(text)) {
    return ModuleError{
        ModuleError::Kind::Unreadable,
        fmt::format("use: failed to read '{}': stream did not contain valid UTF-8", path)};
  }
  ParseResult parsed = parse_source(text);
  if (!parsed.ok()) {
    return ModuleError{ModuleError::Kind::Parse,
                       fmt::format("use: parse error in '{}': {}", path, *parsed.error)};
  }
  fs::path parent = fs::path(*found).parent_path();
  // A bare file name in the working directory has an empty parent, and dir stays unset.
  if (!parent.empty()) out.dir = parent.string();
  out.items = std::move(parsed.items);
  return out;
}

}  // namespace kest
