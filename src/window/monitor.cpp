/*
 * Finds the monitor's refresh rate by running xrandr with its standard output on a pipe and taking
 * the largest plausible starred rate from the text. MonitorQuery owns the child's pid and the
 * pipe's read end. end() is the one place that closes the pipe and reaps the child, and answer(),
 * move assignment and the destructor all call it. It leaves both handles at -1, so a second call
 * does nothing. Any failure along the way leaves MonitorInfo's defaults in place.
 */
#include "window/monitor.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/white_space.hpp"

extern char** environ;

namespace kest::window {
namespace {

bool is_rate_char(char c) { return (c >= '0' && c <= '9') || c == '.'; }

// Strips each end to a digit or dot, so "143.98*+" reads as 143.98 and rounds to 144; text such as
// "1.2.3" leaves from_chars short of the end and gives nothing.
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

}  // namespace

std::int32_t parse_refresh_rate(std::string_view output) {
  std::optional<std::int32_t> best;
  auto consider = [&](std::string_view piece) {
    if (piece.find('*') == std::string_view::npos) return;
    auto rate = read_starred_rate(piece);
    // Rates outside 24..1000 are dropped, including the 0 that NaN maps to and the clamped
    // maximum.
    if (rate && *rate >= 24 && *rate <= 1000 && (!best || *rate > *best)) best = rate;
  };
  for (std::string_view piece : split_white_space(output)) consider(piece);
  return best.value_or(kDefaultRefreshHz);
}

MonitorQuery::MonitorQuery() {
  int pipe_fds[2];
  // O_CLOEXEC keeps both pipe ends out of the child, except for the copy made into its standard
  // output.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string program_name = "xrandr";
  std::string argument_text = "--current";
  char* argv[] = {program_name.data(), argument_text.data(), nullptr};
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, "xrandr", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end, or the read in answer() would never see end of file.
  close(pipe_fds[1]);
  if (spawned != 0) {
    close(pipe_fds[0]);
    return;
  }
  pid_ = pid;
  output_fd_ = pipe_fds[0];
}

MonitorQuery::MonitorQuery(MonitorQuery&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), output_fd_(std::exchange(other.output_fd_, -1)) {}

MonitorQuery& MonitorQuery::operator=(MonitorQuery&& other) noexcept {
  if (this != &other) {
    end(true);
    pid_ = std::exchange(other.pid_, -1);
    output_fd_ = std::exchange(other.output_fd_, -1);
  }
  return *this;
}

MonitorQuery::~MonitorQuery() { end(true); }

std::optional<int> MonitorQuery::end(bool stop) {
  if (output_fd_ >= 0) close(output_fd_);
  output_fd_ = -1;
  if (pid_ < 0) return std::nullopt;
  if (stop) kill(pid_, SIGKILL);
  int status = 0;
  pid_t pid = std::exchange(pid_, -1);
  // The pid is cleared before waiting, so a failed wait is never retried by a later end(); only
  // EINTR restarts it.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  return status;
}

MonitorInfo MonitorQuery::answer() {
  MonitorInfo info;
  if (output_fd_ < 0) return info;
  std::string output;
  char buffer[4096];
  for (;;) {
    ssize_t got = read(output_fd_, buffer, sizeof buffer);
    if (got > 0) {
      output.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  // Reaped without a kill, because end of file means the child has closed its output; only an exit
  // status of 0 lets the text be parsed.
  std::optional<int> status = end(false);
  if (status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) {
    info.refresh_hz = parse_refresh_rate(output);
  }
  return info;
}

MonitorInfo query_monitor_mode() { return MonitorQuery().answer(); }

}  // namespace kest::window
