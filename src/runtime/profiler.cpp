/*
 * Implements the per-thread builtin-call profiler. Each thread reads KEST_PROFILE and
 * KEST_PROFILE_EVERY once, on its first call, to build its own Profiler. When profiling is on,
 * calls are forwarded through timed, which reads the wall clock around the call and records the
 * duration under the called name. Every every_-th call of a frame name prints a boxed report to
 * standard error. Entries are never cleared, so each report covers all calls so far, and when
 * profiling is off a call is forwarded with no clock reads.
 */
#include "runtime/profiler.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "host/sort_orders.hpp"
#include "host/utf8.hpp"
#include "runtime/host_io.hpp"

namespace kest {
namespace {

constexpr std::uint64_t kDefaultEvery = 240;
constexpr std::size_t kMaxRows = 30;
constexpr std::size_t kNameColumn = 24;

constexpr std::array<std::string_view, 8> kFrameNames = {
    "show", "present", "gfx_present", "显", "呈现", "表示", "표시", "แสดงผล"};

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so the two bytes of "é"
  // count as one character.
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// The name column: a name of 25 or more characters is cut to 23 and "…";
// padded with spaces to 24 characters (characters, not display cells).
std::string name_cell(std::string_view name) {
  std::string out;
  std::size_t chars = char_count(name);
  if (chars > kNameColumn) {
    std::size_t seen = 0;
    std::size_t end = 0;
    // The loop stops at the 24th lead byte, so `end` is that byte's offset and the kept prefix has
    // 23 characters; with "…" the cell is 24 characters and needs no padding.
    for (; end < name.size(); ++end) {
      if ((static_cast<unsigned char>(name[end]) & 0xC0) != 0x80 && seen++ == kNameColumn - 1)
        break;
    }
    out.assign(name.substr(0, end));
    out += "…";
    chars = kNameColumn;
  } else {
    out.assign(name);
  }
  // Padding is counted in characters, so names with wide characters take more display columns than
  // 24.
  out.append(kNameColumn - chars, ' ');
  return out;
}

std::string rule() {
  std::string line;
  for (int i = 0; i < 78; ++i) line += "─";
  return line;
}

void write_stderr(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stderr); }

}  // namespace

unsigned __int128 duration_ns_from_seconds(double seconds) {
  double ns = seconds * 1e9;
  // Zero, negative and NaN all fail `ns > 0` and give 0. Values at or above 2^128 saturate, and
  // the rest truncate, so 1.5e-9 s gives 1 ns.
  if (!(ns > 0)) return 0;
  if (ns >= std::ldexp(1.0, 128)) return std::numeric_limits<unsigned __int128>::max();
  return static_cast<unsigned __int128>(ns);
}

Profiler::Profiler(const char* profile_var, const char* every_var)
    : every_(parse_every(every_var)), on_(parse_on(profile_var)) {}

Profiler Profiler::init() {
  Profiler p(std::getenv("KEST_PROFILE"), std::getenv("KEST_PROFILE_EVERY"));
  if (p.on_) write_stderr(on_line(p.every_));
  return p;
}

bool Profiler::parse_on(const char* value) {
  if (value == nullptr) return false;
  std::string_view text(value);
  // An empty value or "0" leaves profiling off, and so does a value that is not valid UTF-8.
  return !text.empty() && text != "0" && is_valid_utf8(text);
}

std::uint64_t Profiler::parse_every(const char* value) {
  if (value == nullptr) return kDefaultEvery;
  std::string_view text(value);
  // A single leading "+" is accepted; "+" on its own falls back to the default.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return kDefaultEvery;
  std::uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return kDefaultEvery;
    auto digit = static_cast<std::uint64_t>(c - '0');
    // The check runs before multiplying, so n * 10 + digit never wraps: "18446744073709551616"
    // overflows and yields 240.
    if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return kDefaultEvery;
    n = n * 10 + digit;
  }
  // Zero also maps to the default, which keeps the modulo in record from dividing by zero.
  return n == 0 ? kDefaultEvery : n;
}

std::string Profiler::on_line(std::uint64_t every) {
  return fmt::format(
      "[kest-profile] ON — report every {} frames (set KEST_PROFILE_EVERY to change)\n", every);
}

bool Profiler::is_frame_name(std::string_view name) {
  for (std::string_view f : kFrameNames)
    if (name == f) return true;
  return false;
}

bool Profiler::record(std::string_view name, unsigned __int128 duration_ns) {
  auto it = entries_.find(name);
  // The lookup by view comes first, so an already known name allocates no string; only a new name
  // is copied into the map.
  if (it == entries_.end()) it = entries_.try_emplace(std::string(name)).first;
  it->second.calls += 1;
  it->second.total_ns += duration_ns;
  if (!is_frame_name(name)) return false;
  frames_ += 1;
  // With every_ = 240, the 240th, 480th and later frame calls each trigger a report.
  return frames_ % every_ == 0;
}

std::string Profiler::report() const {
  std::vector<ProfileRow> rows;
  rows.reserve(entries_.size());
  unsigned __int128 total = 0;
  std::uint64_t calls = 0;
  for (const auto& [name, entry] : entries_) {
    rows.push_back({name, entry.calls, entry.total_ns});
    total += entry.total_ns;
    calls += entry.calls;
  }
  sort_profile_rows(rows);
  // With no frames yet, the per-frame columns divide by 1 and so equal the totals.
  double f = static_cast<double>(frames_ > 0 ? frames_ : 1);
  double t = static_cast<double>(total);
  const std::string line = rule();

  std::string out = fmt::format(
      "\n┌─ KEST PROFILE ── frames={} ─ builtin calls by total inclusive time "
      "─────────────\n",
      frames_);
  out += fmt::format("│ {:<24} {:>9} {:>9} {:>10} {:>9} {:>6}\n", "builtin", "calls", "calls/fr",
                     "total_ms", "ms/frame", "%time");
  out += "├" + line + "\n";
  for (std::size_t i = 0; i < rows.size() && i < kMaxRows; ++i) {
    const ProfileRow& row = rows[i];
    double ms = static_cast<double>(row.total_ns) / 1e6;
    // The percentage is taken against the total of all entries, including rows beyond the 30
    // shown; it is 0 when no time was recorded.
    double percent = t == 0 ? 0.0 : static_cast<double>(row.total_ns) / t * 100;
    out += fmt::format("│ {} {:>9} {:>9.1f} {:>10.1f} {:>9.3f} {:>5.1f}%\n", name_cell(row.name),
                       row.calls, static_cast<double>(row.calls) / f, ms, ms / f, percent);
  }
  out += "├" + line + "\n";
  out += fmt::format(
      "│ TOTAL {} builtin calls, {:.1f} ms over {} frames  →  {:.0f} calls/frame, {:.2f} "
      "ms/frame in builtins\n",
      calls, t / 1e6, frames_, static_cast<double>(calls) / f, t / 1e6 / f);
  out += "└" + line + "\n";
  return out;
}

Profiler& Profiler::current() {
  // Built on the thread's first use, so each thread reads the environment and prints its ON line
  // on its own.
  thread_local Profiler profiler = init();
  return profiler;
}

template <typename Forward>
CallResult Profiler::timed(std::string_view name, Forward&& forward) {
  double start = unix_time_seconds();
  CallResult result = forward();
  double end = unix_time_seconds();
  // The record is taken again only now: nested calls have finished with it.
  if (record(name, duration_ns_from_seconds(end - start))) write_stderr(report());
  return result;
}

CallResult Profiler::timed_call(Interpreter& interp, std::string_view name, ValueList args) {
  Profiler& profiler = current();
  // When profiling is off, the call is forwarded without reading the clock or touching the
  // entries.
  if (!profiler.on_) return interp.call_by_name(name, std::move(args));
  return profiler.timed(name, [&] { return interp.call_by_name(name, std::move(args)); });
}

CallResult Profiler::timed_builtin_call(Interpreter& interp, BuiltinRef builtin,
                                        std::string_view name, ValueList args) {
  // The by-value list is passed on as an lvalue, and its emptied storage is freed when this
  // function returns.
  return timed_builtin_call_on(interp, builtin, name, args);
}

CallResult Profiler::timed_builtin_call_on(Interpreter& interp, BuiltinRef builtin,
                                           std::string_view name, ValueList& args) {
  // Like call_by_name, releases the arguments before returning.
  const auto forward = [&] {
    // Without a builtin library the list goes to call_by_name, which takes it over.
    if (interp.builtins == nullptr) return interp.call_by_name(name, std::move(args));
    CallResult result = interp.builtins->call(interp, builtin, name, args);
    args.clear();
    return result;
  };
  Profiler& profiler = current();
  if (!profiler.on_) [[likely]]
    return forward();
  return profiler.timed(name, forward);
}

CallResult timed_call(Interpreter& interp, std::string_view name, ValueList args) {
  return Profiler::timed_call(interp, name, std::move(args));
}

}  // namespace kest
