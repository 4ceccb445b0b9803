// File and list builtins where the golden cases cannot reach: writes that
// fail half-way, permission bits, links and devices, and the size bounds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sodium.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <unordered_set>
#include <variant>

#include <fmt/format.h>

#include "builtins/file/file_family.hpp"
#include "builtins/registry.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/modules.hpp"
#include "runtime/profiler.hpp"
#include "temp_dir.hpp"

namespace kest {
namespace {

namespace fs = std::filesystem;

using test_support::TempDir;

// Reads the whole file in binary mode; a file that cannot be opened gives an empty string.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The temporary stream is closed, and its bytes flushed, at the end of the statement.
void put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // directory_iterator has no fixed order, so names are sorted to compare with fixed vectors.
  std::sort(names.begin(), names.end());
  return names;
}

CallResult call(Interpreter& in, std::string_view name, std::vector<Value> args) {
  return timed_call(in, name, std::move(args));
}

Value text(const std::string& s) { return Value::str(s); }

// Lowers the file-size limit for the scope so that writes fail part-way.
class FileSizeLimit {
 public:
  // Ignores SIGXFSZ so that a write past the limit fails with an error (EFBIG) instead of killing
  // the test process, then lowers only the soft limit.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lowered);
  }
  // Puts back the limit and handler saved by the constructor.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit saved_{};
  sighandler_t old_handler_;
};

// A 16-byte limit makes the 100-byte write fail part-way; the old contents must survive and the
// folder must hold nothing but data.txt, so no partial temporary is left.
TEST(FileBuiltins, FailedWriteKeepsOldContentsAndLeavesNoTemporary) {
  TempDir dir;
  std::string path = dir / "data.txt";
  put(path, "old contents");
  Interpreter in(&builtins::library());
  CallResult r;
  {
    // The limit ends with this block, before the checks read the file.
    FileSizeLimit limit(16);
    r = call(in, "write_file", {text(path), text(std::string(100, 'x'))});
  }
  ASSERT_TRUE(r.is_flow());
  EXPECT_EQ(r.flow().message, "write_file '" + path + "': File too large (os error 27)");
  EXPECT_EQ(slurp(path), "old contents");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"data.txt"});
}

TEST(FileBuiltins, WriteKeepsPermissionBitsOfAnExistingFile) {
  TempDir dir;
  std::string path = dir / "secret.txt";
  put(path, "a");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  Interpreter in(&builtins::library());
  ASSERT_TRUE(call(in, "write_file", {text(path), text("b")}).ok());
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // 07777 keeps the permission, set-id and sticky bits and drops the file-type bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(slurp(path), "b");
}

// The target gets the new contents, the link stays a link, and the target's folder holds no
// leftover temporary.
TEST(FileBuiltins, WriteThroughASymbolicLinkKeepsTheLink) {
  TempDir dir;
  fs::create_directory(dir.path() / "real");
  std::string target = dir / "real/target.txt";
  std::string link = dir / "link.txt";
  put(target, "before");
  fs::create_symlink(target, link);
  Interpreter in(&builtins::library());
  ASSERT_TRUE(call(in, "write_file", {text(link), text("after")}).ok());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(slurp(target), "after");
  EXPECT_EQ(names_in(dir.path() / "real"), std::vector<std::string>{"target.txt"});
}

TEST(FileBuiltins, WriteToADeviceWritesItInPlace) {
  Interpreter in(&builtins::library());
  ASSERT_TRUE(call(in, "write_file", {text("/dev/null"), text("discarded")}).ok());
  struct stat st;
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  // Still a character device, so the write went into it rather than replacing it with a regular
  // file.
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(FileBuiltins, ReadRefusesFilesAboveTheBound) {
  TempDir dir;
  std::string path = dir / "huge.bin";
  put(path, "");
  // truncate sets the size one byte past the bound without writing the bytes, so the test stays
  // fast.
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(builtins::kMaxReadFileBytes) + 1), 0);
  Interpreter in(&builtins::library());
  CallResult r = call(in, "read_file", {text(path)});
  ASSERT_TRUE(r.is_flow());
  EXPECT_EQ(r.flow().message, "read_file '" + path + "': File too large (os error 27)");
}

// zlib-compressed, then standard padded base64, as the blob builtins below take their argument.
// compressBound gives a size that always suffices, compress lowers size to the real length, and
// the resize cuts the rest.
std::string zlib_base64(const std::string& bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &size,
           reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()));
  packed.resize(size);
  std::string b64(sodium_base64_encoded_len(packed.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(b64.data(), b64.size(), reinterpret_cast<const unsigned char*>(packed.data()),
                    packed.size(), sodium_base64_VARIANT_ORIGINAL);
  b64.pop_back();  // the terminating NUL
  return b64;
}

TEST(FileBuiltins, BlobAboveTheBoundDecodesToNothing) {
  Interpreter in(&builtins::library());
  // Zeros compress to a small blob, so only the inflated size passes kMaxBlobBytes; the call still
  // succeeds, with an empty list and one message on stderr.
  std::string blob = zlib_base64(std::string(builtins::kMaxBlobBytes + 4, '\0'));
  testing::internal::CaptureStderr();
  CallResult r = call(in, "blob_i32", {text(blob)});
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r.value().is_list());
  EXPECT_TRUE(r.value().items().empty());
  EXPECT_EQ(err, "blob decode failed: inflate: output larger than 67108864 bytes\n");

  // Below the bound every word is read.
  std::string words(1 << 20, '\0');
  // With little-endian words byte 4 is the low byte of word 1, so 1 MiB gives 1 << 18 floats and
  // word 1 has the bit pattern 7, a denormal.
  words[4] = 7;
  CallResult ok = call(in, "blob_f32", {text(zlib_base64(words))});
  ASSERT_TRUE(ok.ok());
  ASSERT_EQ(ok.value().items().size(), std::size_t{1} << 18);
  EXPECT_EQ(ok.value().items()[1].num(), 9.80908925027372e-45);  // float bits 7
}

// list_join returns empty text once the total would pass the bound, while the three-item join with
// "-" gives 3 MiB plus two separators, so the bound is on the total length.
TEST(ListBuiltins, OversizedJoinGivesEmptyTextWithoutBuildingIt) {
  Interpreter in(&builtins::library());
  Value mib = text(std::string(1 << 20, 'a'));
  ValueList items(1025, mib);  // 1025 MiB once joined
  CallResult r = call(in, "list_join", {Value::list(items)});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().text(), "");
  items.resize(3);
  CallResult small = call(in, "join", {Value::list(items), text("-")});
  ASSERT_TRUE(small.ok());
  EXPECT_EQ(small.value().text().size(), 3u * (1 << 20) + 2);
}

// A pipe without a writer and endless devices are no files to hash or load:
// both answer at once instead of blocking or reading forever.
TEST(FileBuiltins, SpecialFilesAreRefusedWithoutBlocking) {
  TempDir dir;
  std::string fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Interpreter in(&builtins::library());
  // A FIFO with no writer, an endless device and a directory each hash to empty text.
  for (const std::string& path : {fifo, std::string("/dev/zero"), dir.path().string()}) {
    CallResult r = call(in, "file_hash", {text(path)});
    ASSERT_TRUE(r.ok()) << path;
    EXPECT_EQ(r.value().to_display_string(), "") << path;
  }
  std::unordered_set<std::string> loaded;
  // The loader refuses the FIFO before reading it and reports it as not a regular file.
  auto module = load_module_file("pipe", dir.path().string(), loaded);
  ASSERT_TRUE(std::holds_alternative<ModuleError>(module));
  EXPECT_EQ(std::get<ModuleError>(module).message,
            "use: failed to read 'pipe': not a regular file");
}

// Everything a FIFO's reader gets until the writer closes; the read end is
// opened at once (before the writer) and every wait is bounded.
std::future<std::string> read_pipe_in_background(const std::string& fifo) {
  // O_NONBLOCK lets the read end open while no writer exists, which a blocking open would wait
  // for.
  int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  return std::async(std::launch::async, [fd] {
    UniqueFd reader(fd);
    std::string got;
    char buffer[16384];
    for (;;) {
      pollfd p{reader.get(), POLLIN, 0};
      // A 20-second poll bounds each wait; a timeout or poll error returns what has arrived.
      if (::poll(&p, 1, 20000) <= 0) return got;
      ssize_t n = ::read(reader.get(), buffer, sizeof buffer);
      // EAGAIN means no data yet on the non-blocking descriptor; n == 0 is end of file, after the
      // writer closed.
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) return got;
      got.append(buffer, static_cast<std::size_t>(n));
    }
  });
}

// A pipe with a reader takes the whole text of write_file and copy_file,
// more than the pipe holds at once, and stays a pipe.
TEST(FileBuiltins, WritesReachAPipeWithAReader) {
  TempDir dir;
  std::string fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The builtin can only finish by writing while the reader drains the pipe.
  std::string big(200000, 'w');
  big += "end";
  put(dir / "source", big);
  Interpreter in(&builtins::library());
  for (const char* builtin : {"write_file", "copy_file"}) {
    // A new reader for each builtin, opened before the call so the builtin's open finds a reader.
    std::future<std::string> got = read_pipe_in_background(fifo);
    CallResult r = std::string_view(builtin) == "write_file"
                       ? call(in, builtin, {text(fifo), text(big)})
                       : call(in, builtin, {text(dir / "source"), text(fifo)});
    ASSERT_TRUE(r.ok()) << builtin;
    if (std::string_view(builtin) == "copy_file") {
      EXPECT_TRUE(r.value().is_truthy());
    }
    // get() waits until the reader sees end of file or times out.
    EXPECT_TRUE(got.get() == big) << builtin;
    EXPECT_TRUE(fs::is_fifo(fifo)) << builtin;
  }
}

TEST(FileBuiltins, WriteThroughADanglingLinkCreatesItsTarget) {
  TempDir dir;
  std::string link = dir / "link";
  // The relative target resolves against the link's folder, and sub/ exists, so only the file
  // itself is missing.
  ASSERT_EQ(::symlink("sub/target.txt", link.c_str()), 0);  // relative, target missing
  ASSERT_TRUE(fs::create_directory(dir.path() / "sub"));
  Interpreter in(&builtins::library());
  ASSERT_TRUE(call(in, "write_file", {text(link), text("through")}).ok());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(slurp(dir / "sub/target.txt"), "through");

  std::string loop = dir / "loop";
  // A link to itself never resolves, so the write fails with the ELOOP message.
  ASSERT_EQ(::symlink("loop", loop.c_str()), 0);
  CallResult r = call(in, "write_file", {text(loop), text("x")});
  ASSERT_TRUE(r.is_flow());
  EXPECT_EQ(r.flow().message,
            "write_file '" + loop + "': Too many levels of symbolic links (os error 40)");
}

// Without unnamed temporaries, a write removes the named temporaries that
// dead processes left behind, and only those.
TEST(FileBuiltins, NamedTemporariesOfDeadProcessesAreRemoved) {
  TempDir dir;
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ::waitpid(child, nullptr, 0);  // now a pid that no process has
  // Named temporaries are .kest-write-<pid>-<n>.tmp; this one's pid belongs to the reaped child.
  std::string stale = dir / fmt::format(".kest-write-{}-0.tmp", child);
  // The parent of the test process is alive, so this temporary must stay.
  std::string live = dir / fmt::format(".kest-write-{}-7.tmp", ::getppid());
  // No pid in this name, so it is not taken for a temporary of any process.
  std::string other = dir / ".kest-write-notes.tmp";
  for (const std::string& p : {stale, live, other}) put(p, "partial");
  // With false the write uses a named temporary, which brings the clean-up; 0 is success.
  ASSERT_EQ(builtins::replace_file_contents(dir / "out.txt", "new", false), 0);
  EXPECT_EQ(slurp(dir / "out.txt"), "new");
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(live));
  EXPECT_TRUE(fs::exists(other));
  // The unnamed route leaves nothing but the file.
  ASSERT_EQ(builtins::replace_file_contents(dir / "out.txt", "newer"), 0);
  EXPECT_EQ(slurp(dir / "out.txt"), "newer");
  // live, other and out.txt: the default route left no file of its own.
  EXPECT_EQ(names_in(dir.path()).size(), 3u);
}

}  // namespace
}  // namespace kest
