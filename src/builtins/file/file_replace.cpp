// Whole-file replacement through a temporary file and a rename.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <fmt/format.h>

#include "builtins/file/file_family.hpp"

namespace kest::builtins {
namespace {

// Devices, pipes and sockets cannot be replaced, only written to.
int write_in_place(const std::string& path, std::string_view bytes) {
  UniqueFd fd;
  if (int e = open_for_writing(path, O_TRUNC, 0, fd)) return e;
  if (int e = write_all(fd.get(), bytes)) return e;
  return fd.close();
}

// The file a chain of symbolic links finally names, whether or not it exists
// yet (a link to a missing file is written through, creating its target);
// the path itself when it is no link. A loop gives ELOOP.
int resolve_target(const std::string& path, std::string& target) {
  target = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
    if (n < 0) return errno;
    link.resize(static_cast<std::size_t>(n));
    if (link.empty()) return ENOENT;
    if (link[0] != '/') {
      std::size_t slash = target.rfind('/');
      if (slash != std::string::npos) link = target.substr(0, slash + 1) + link;
    }
    target = std::move(link);
  }
  return ELOOP;
}

// Named temporaries are ".kest-write-{pid}-{n}.tmp"; those of processes that
// no longer run were left by a crash or a kill and are removed.
void remove_stale_temporaries(const std::string& dir) {
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), ::closedir);
  if (!d) return;
  while (const dirent* e = ::readdir(d.get())) {
    long pid = 0;
    int n = 0, used = 0;
    if (std::sscanf(e->d_name, ".kest-write-%ld-%d.tmp%n", &pid, &n, &used) != 2) continue;
    if (used <= 0 || e->d_name[used] != '\0' || pid <= 0) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    (void)::unlinkat(::dirfd(d.get()), e->d_name, 0);
  }
}

// A new temporary in `dir`: unnamed where the file system allows it (nothing
// is left behind if the process dies), else a named one. `name` stays empty
// for an unnamed file.
int open_temporary(const std::string& dir, bool allow_unnamed, int& fd, std::string& name) {
  name.clear();
  if (allow_unnamed) {
    fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) return 0;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  }
  remove_stale_temporaries(dir);
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = fmt::format("{}/.kest-write-{}-{}.tmp", dir, ::getpid(), attempt);
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return 0;
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

// Gives an unnamed temporary a name in `dir` so that it can be renamed.
int name_temporary(int fd, const std::string& dir, std::string& name) {
  std::string self = fmt::format("/proc/self/fd/{}", fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = fmt::format("{}/.kest-write-{}-{}.tmp", dir, ::getpid(), attempt);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

}  // namespace

int replace_file_contents(const std::string& path, std::string_view bytes, bool allow_unnamed) {
  if (path.empty()) return ENOENT;
  if (!nul_free(path)) return EINVAL;
  std::string target;
  if (int e = resolve_target(path, target)) return e;
  if (target.back() == '/') return EISDIR;

  struct stat st;
  bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return EISDIR;
  if (exists && !S_ISREG(st.st_mode)) return write_in_place(target, bytes);

  std::size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  int fd = -1;
  std::string temp;
  if (int e = open_temporary(dir, allow_unnamed, fd, temp)) return e;
  UniqueFd file(fd);

  if (exists) (void)::fchmod(file.get(), st.st_mode & 07777);
  int error = write_all(file.get(), bytes);
  if (error == 0 && ::fsync(file.get()) != 0) error = errno;
  if (error == 0 && temp.empty()) error = name_temporary(file.get(), dir, temp);
  int close_error = file.close();
  if (error == 0) error = close_error;
  if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0 && !temp.empty()) ::unlink(temp.c_str());
  return error;
}

}  // namespace kest::builtins
