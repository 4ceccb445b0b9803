#include "window/monitor.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace kest::window {
namespace {

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Length of the white-space character at `pos`, or 0. Bytes that do not form
// valid UTF-8 are never white space.
std::size_t space_length(std::string_view text, std::size_t pos) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(pos);
  if (lead < 0x80) return is_unicode_space(lead) ? 1 : 0;
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || pos + length > text.size()) return 0;
  char32_t c = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(pos + i) & 0x3F);
  }
  return is_unicode_space(c) ? length : 0;
}

bool is_rate_char(char c) { return (c >= '0' && c <= '9') || c == '.'; }

std::optional<std::int32_t> read_starred_rate(std::string_view piece) {
  while (!piece.empty() && !is_rate_char(piece.front())) piece.remove_prefix(1);
  while (!piece.empty() && !is_rate_char(piece.back())) piece.remove_suffix(1);
  double value = 0;
  auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  if (piece.empty() || error != std::errc() || end != piece.data() + piece.size()) {
    return std::nullopt;
  }
  double rounded = std::round(value);
  if (std::isnan(rounded)) return 0;
  if (rounded >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(rounded);
}

// Runs the program with stdin and stderr on /dev/null; its standard output, or
// nothing when it cannot start or does not exit with status 0.
std::optional<std::string> run_capture(const char* program, const char* argument) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string program_name = program;
  std::string argument_text = argument;
  char* argv[] = {program_name.data(), argument_text.data(), nullptr};
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  if (spawned != 0) {
    close(pipe_fds[0]);
    return std::nullopt;
  }
  std::string output;
  char buffer[4096];
  for (;;) {
    ssize_t got = read(pipe_fds[0], buffer, sizeof buffer);
    if (got > 0) {
      output.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  close(pipe_fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return output;
}

}  // namespace

std::int32_t parse_refresh_rate(std::string_view output) {
  std::optional<std::int32_t> best;
  auto consider = [&](std::string_view piece) {
    if (piece.find('*') == std::string_view::npos) return;
    auto rate = read_starred_rate(piece);
    if (rate && *rate >= 24 && *rate <= 1000 && (!best || *rate > *best)) best = rate;
  };
  std::size_t start = 0;
  std::size_t pos = 0;
  while (pos < output.size()) {
    std::size_t space = space_length(output, pos);
    if (space == 0) {
      ++pos;
      continue;
    }
    consider(output.substr(start, pos - start));
    pos += space;
    start = pos;
  }
  consider(output.substr(start));
  return best.value_or(kDefaultRefreshHz);
}

MonitorInfo query_monitor_mode() {
  MonitorInfo info;
  if (auto output = run_capture("xrandr", "--current")) {
    info.refresh_hz = parse_refresh_rate(*output);
  }
  return info;
}

}  // namespace kest::window
