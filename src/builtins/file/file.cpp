// File builtins: whole-file reads and writes, path and directory queries.
// Only read_file and write_file fail with an error; every other builtin
// reports failure through its result (false, 0, "" or an empty list).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "builtins/args.hpp"
#include "builtins/file/file_family.hpp"
#include "builtins/text_helpers.hpp"
#include "crypto/blake3.hpp"
#include "crypto/hex.hpp"
#include "host/read_failure.hpp"
#include "host/sort_orders.hpp"
#include "host/utf8.hpp"

namespace kest::builtins {
namespace {

namespace fs = std::filesystem;

// Deleter that lets unique_ptr close the directory handle on every return path of list_dir.
struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

// The display text of argument i, empty when missing; backslashes are kept, unlike
// slashed_path_arg.
std::string path_arg(const ValueList& args, std::size_t i) {
  return arg_display_or_default(args, i, "");
}

void replace_backslashes(std::string& text) { std::replace(text.begin(), text.end(), '\\', '/'); }

// A path argument whose backslashes count as slashes (Windows-style paths).
std::string slashed_path_arg(const ValueList& args, std::size_t i, std::string_view fallback = "") {
  std::string path = arg_display_or_default(args, i, fallback);
  replace_backslashes(path);
  return path;
}

bool stat_path(const std::string& path, struct stat& st) {
  // A path with a NUL byte would be cut short as a C string, so it counts as not found; stat
  // follows symbolic links.
  return nul_free(path) && ::stat(path.c_str(), &st) == 0;
}

int open_path(const std::string& path, int flags, mode_t mode = 0) {
  // Rejected like a failed open, with errno set, so callers need no separate check.
  if (!nul_free(path)) {
    errno = EINVAL;
    return -1;
  }
  return ::open(path.c_str(), flags | O_CLOEXEC, mode);
}

// Seconds since the epoch with the nanoseconds as fraction; 0 before it.
double epoch_seconds(std::int64_t sec, std::uint32_t nsec) {
  // sec = 10 and nsec = 500000000 give 10.5.
  if (sec < 0) return 0;
  return static_cast<double>(sec) + static_cast<double>(nsec) / 1e9;
}

// Copies the bytes of `from` over `to`, which takes from's permission bits.
// Copying a file onto itself leaves it as it is.
bool copy_contents(const std::string& from, const std::string& to) {
  UniqueFd in(open_path(from, O_RDONLY | O_NONBLOCK));  // a pipe is refused, not waited for
  struct stat src;
  // Only regular files are copied; a directory, device or missing source returns false before the
  // destination is touched.
  if (!in.ok() || ::fstat(in.get(), &src) != 0 || !S_ISREG(src.st_mode)) return false;
  struct stat dst;
  // Same device and inode means the same file; opening it with O_TRUNC would empty the source
  // before it is read.
  if (stat_path(to, dst) && dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) return true;
  UniqueFd out;  // a pipe without a reader is refused, not waited for
  if (open_for_writing(to, O_CREAT | O_TRUNC, src.st_mode & 07777, out) != 0) return false;
  (void)::fchmod(out.get(), src.st_mode & 07777);
  std::array<char, 65536> buffer;
  for (;;) {
    ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
    // An interrupted read is retried; any other read error fails the copy and leaves the
    // destination partly written.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (write_all(out.get(), std::string_view(buffer.data(), static_cast<std::size_t>(n))) != 0) {
      return false;
    }
  }
}

void make_parent_dirs(const std::string& path) {
  // A NUL byte skips directory creation entirely.
  if (!nul_free(path)) return;
  std::error_code ec;
  fs::path parent = fs::path(path).parent_path();
  if (!parent.empty()) fs::create_directories(parent, ec);  // failures are the write's to report
}

// The last normal component: trailing slashes and "." components are
// skipped; a path that ends in "..", is "/" or is empty has none.
std::string_view last_component(std::string_view path) {
  std::string_view last;
  std::size_t start = 0;
  // The <= lets the piece after a trailing slash be visited as empty: 'a/b/./' yields a, b, '.',
  // '' and keeps b; 'a/..' keeps '..' and then returns empty.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") last = part;
    start = end + 1;
  }
  return last == ".." ? std::string_view() : last;
}

CallResult read_file(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::string path = slashed_path_arg(args, 0);
  std::string text;
  // The read is bounded by kMaxReadFileBytes; a nonzero e is turned into error text that names the
  // path.
  if (int e = read_regular_file(path, text, kMaxReadFileBytes)) {
    return format_read_file_error(path, read_failure_os_text(e));
  }
  // Invalid UTF-8 fails the call rather than having bytes replaced.
  if (!is_valid_utf8(text)) return format_read_file_error(path, kInvalidUtf8Text);
  return Value::str(std::move(text));
}

CallResult write_file(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::string path = slashed_path_arg(args, 0);
  // The text is argument 1's display form, empty when missing.
  std::string text = path_arg(args, 1);
  // Parents are created first so writing to a new nested path can succeed.
  make_parent_dirs(path);
  if (int e = replace_file_contents(path, text)) {
    return format_write_file_error(path, write_failure_os_text(e));
  }
  return Value::unit();
}

CallResult file_exists(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  struct stat st;
  // stat follows links, so a dangling link reports false.
  return Value::boolean(stat_path(slashed_path_arg(args, 0), st));
}

CallResult is_file(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  struct stat st;
  return Value::boolean(stat_path(slashed_path_arg(args, 0), st) && S_ISREG(st.st_mode));
}

CallResult is_dir(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  struct stat st;
  return Value::boolean(stat_path(slashed_path_arg(args, 0), st) && S_ISDIR(st.st_mode));
}

CallResult file_size(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  struct stat st;
  // Missing and empty files both give 0.
  if (!stat_path(path_arg(args, 0), st)) return Value::number(0);
  return Value::number(static_cast<double>(st.st_size));
}

CallResult file_modified(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  struct stat st;
  // 0 both when the path cannot be stat'ed and for times before the epoch.
  if (!stat_path(path_arg(args, 0), st)) return Value::number(0);
  return Value::number(
      epoch_seconds(st.st_mtim.tv_sec, static_cast<std::uint32_t>(st.st_mtim.tv_nsec)));
}

CallResult file_created(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  struct statx sx;
  std::string path = path_arg(args, 0);
  if (!nul_free(path)) return Value::number(0);
  // Birth time needs statx; 0 when the call fails or the file system does not report it
  // (STATX_BTIME absent from the mask).
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &sx) != 0) return Value::number(0);
  if ((sx.stx_mask & STATX_BTIME) == 0) return Value::number(0);
  return Value::number(epoch_seconds(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec));
}

CallResult make_dir(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::string path = path_arg(args, 0);
  if (path.empty() || !nul_free(path)) return Value::boolean(false);
  std::error_code ec;
  // The error code is ignored: success is judged by whether a directory exists afterwards, so an
  // existing directory gives true and an existing file gives false.
  fs::create_directories(path, ec);
  struct stat st;
  return Value::boolean(stat_path(path, st) && S_ISDIR(st.st_mode));
}

CallResult remove_file(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::string path = path_arg(args, 0);
  // unlink removes files and links but not directories, which give false.
  return Value::boolean(nul_free(path) && ::unlink(path.c_str()) == 0);
}

// A link is removed itself, never followed; a plain file is not a directory.
CallResult remove_dir_all(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::string path = path_arg(args, 0);
  if (!nul_free(path)) return Value::boolean(false);
  struct stat st;
  // A path that is already gone counts as removed; any other lstat failure gives false.
  if (::lstat(path.c_str(), &st) != 0) return Value::boolean(errno == ENOENT);
  if (S_ISLNK(st.st_mode)) return Value::boolean(::unlink(path.c_str()) == 0);
  if (!S_ISDIR(st.st_mode)) return Value::boolean(false);
  std::error_code ec;
  fs::remove_all(path, ec);
  return Value::boolean(!ec);
}

// Renames, or else (across file systems) copies and removes the original.
CallResult rename_file(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::string from = path_arg(args, 0);
  std::string to = path_arg(args, 1);
  if (!nul_free(from) || !nul_free(to)) return Value::boolean(false);
  // Any rename failure, not only a cross-file-system one, leads to the copy attempt.
  if (::rename(from.c_str(), to.c_str()) == 0) return Value::boolean(true);
  if (!copy_contents(from, to)) return Value::boolean(false);
  (void)::unlink(from.c_str());
  return Value::boolean(true);
}

CallResult copy_file(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::string from = path_arg(args, 0);
  std::string to = path_arg(args, 1);
  // Parents of the destination are created before the copy.
  make_parent_dirs(to);
  return Value::boolean(copy_contents(from, to));
}

CallResult list_dir(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  // Defaults to the current directory when no argument is given.
  std::string path = slashed_path_arg(args, 0, ".");
  if (!nul_free(path)) return Value::list(ValueList{});
  std::unique_ptr<DIR, DirCloser> dir(::opendir(path.c_str()));
  if (!dir) return Value::list(ValueList{});
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Names are made valid UTF-8 lossily, then backslashes become slashes before sorting.
    std::string text = lossy_utf8(name);
    replace_backslashes(text);
    names.push_back(std::move(text));
  }
  sort_strings_ascending(names);
  return Value::list(strings_to_value_list(std::move(names)));
}

CallResult path_name(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  return Value::str(std::string(last_component(slashed_path_arg(args, 0))));
}

// The text after the last dot of the last component, lower-cased; a name
// whose only dot is its first character has no extension.
CallResult path_ext(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::string path = slashed_path_arg(args, 0);
  std::string_view name = last_component(path);
  // 'dir/Photo.JPG' gives 'jpg', '.bashrc' gives '', and 'a.tar.gz' gives 'gz'.
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return Value::str("");
  std::string lower;
  // Lower-cased through ICU with the root locale, so non-ASCII letters are lowered too.
  icu::UnicodeString::fromUTF8(
      icu::StringPiece(name.data() + dot + 1, static_cast<std::int32_t>(name.size() - dot - 1)))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(lower);
  return Value::str(std::move(lower));
}

CallResult absolute_path(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::string path = path_arg(args, 0);
  std::string result = path;
  // A relative or empty path is joined to the working directory without normalising: working
  // directory /work and 'x/../y' give '/work/x/../y'; if the working directory is unknown the path
  // is returned as given.
  if (path.empty() || path[0] != '/') {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (!ec) {
      result = cwd.string();
      if (result.empty() || result.back() != '/') result += '/';
      result += path;
    }
  }
  // Made valid UTF-8 and slashed after joining, so the working-directory part is converted too.
  result = lossy_utf8(result);
  replace_backslashes(result);
  return Value::str(std::move(result));
}

// BLAKE3 of a regular file's bytes (at most 1 GiB); "" on any failure, and
// for anything that is not a regular file (devices, pipes).
CallResult file_hash(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::string bytes;
  // The limit here is kMaxWholeFileBytes; the digest comes back as lower-case hex.
  if (read_regular_file(path_arg(args, 0), bytes, kMaxWholeFileBytes) != 0) return Value::str("");
  crypto::Blake3Hasher hasher;
  hasher.update(bytes);
  crypto::Blake3Digest digest = hasher.finalize();
  return Value::str(crypto::encode_hex_lower(digest));
}

CallResult file_magic(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  // Non-blocking: a pipe without a writer reads as empty instead of waiting.
  UniqueFd fd(open_path(path_arg(args, 0), O_RDONLY | O_NONBLOCK));
  // 'missing' covers any open failure, including permission errors.
  if (!fd.ok()) return Value::str("missing");
  std::array<unsigned char, 8> head{};
  ssize_t n = ::read(fd.get(), head.data(), head.size());
  // A read error counts as zero bytes, which ends as 'other'.
  if (n < 0) n = 0;
  static constexpr std::array<unsigned char, 8> kPng = {0x89, 'P',  'N',  'G',
                                                        0x0D, 0x0A, 0x1A, 0x0A};
  if (n >= 2 && head[0] == 0x1F && head[1] == 0x8B) return Value::str("gzip");
  // Only the first two bytes are compared, but at least four must have been read.
  if (n >= 4 && head[0] == 'P' && head[1] == 'K') return Value::str("zip");
  // A png needs all eight bytes read and equal to kPng.
  if (n == 8 && head == kPng) return Value::str("png");
  return Value::str("other");
}

CallResult print_file(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  (void)write_stdout(path_arg(args, 0));  // output builtins never fail
  return Value::unit();
}

constexpr BuiltinEntry kFileBuiltins[] = {
    {BuiltinId::absolute_path, absolute_path},
    {BuiltinId::base64_decode_to_file, base64_decode_to_file_arm},
    {BuiltinId::blob_i32, blob_numbers_arm},
    {BuiltinId::copy_file, copy_file},
    {BuiltinId::file_created, file_created},
    {BuiltinId::file_exists, file_exists},
    {BuiltinId::file_hash, file_hash},
    {BuiltinId::file_magic, file_magic},
    {BuiltinId::file_modified, file_modified},
    {BuiltinId::file_size, file_size},
    {BuiltinId::is_dir, is_dir},
    {BuiltinId::is_file, is_file},
    {BuiltinId::list_dir, list_dir},
    {BuiltinId::make_dir, make_dir},
    {BuiltinId::path_ext, path_ext},
    {BuiltinId::path_name, path_name},
    {BuiltinId::print_file, print_file},
    {BuiltinId::read_file, read_file},
    {BuiltinId::remove_dir_all, remove_dir_all},
    {BuiltinId::remove_file, remove_file},
    {BuiltinId::rename_file, rename_file},
    {BuiltinId::write_file, write_file},
};

}  // namespace

std::span<const BuiltinEntry> file_builtins() { return kFileBuiltins; }

}  // namespace kest::builtins
