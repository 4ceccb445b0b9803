// The builtin-call profiler. Every call by name passes through
// Profiler::timed_call, or, when compiled code resolved the builtin while
// compiling, Profiler::timed_builtin_call. With KEST_PROFILE switched on it
// times each call, keeps
// a count and a total per called name, counts frames on the names of the
// present builtin and, every KEST_PROFILE_EVERY frames, prints a boxed table of
// the most expensive names to standard error. Switched off, a call costs one
// flag test on top of the forwarded call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/interpreter.hpp"

namespace kest {

struct ProfileEntry {
  std::uint64_t calls = 0;
  unsigned __int128 total_ns = 0;  // cumulative, never reset
};

// One record per thread, made by the thread's first call by name.
class Profiler {
 public:
  // Forwards to Interpreter::call_by_name and returns its result unchanged.
  static CallResult timed_call(Interpreter& interp, std::string_view name, ValueList args);
  // The same for a call of `name` that no user function takes and that
  // selects `builtin`: forwards straight to the builtin library (to
  // call_by_name when the interpreter has none). Counted, timed and reported
  // under `name`, exactly as timed_call would.
  static CallResult timed_builtin_call(Interpreter& interp, BuiltinRef builtin,
                                       std::string_view name, ValueList args);
  // The same on the caller's list, which the call may change and which is
  // left empty (its values released, as the call ends) with its storage kept.
  static CallResult timed_builtin_call_on(Interpreter& interp, BuiltinRef builtin,
                                          std::string_view name, ValueList& args);
  // Whether this thread's record times calls; when it does not, a call by
  // name may skip timed_call.
  static bool timing() { return current().on_; }

  // A record from the raw values of KEST_PROFILE and KEST_PROFILE_EVERY (null
  // when unset). Prints nothing.
  Profiler(const char* profile_var, const char* every_var);

  // Reads the environment and, when profiling is on, prints the ON line.
  static Profiler init();

  // KEST_PROFILE: on when set, valid UTF-8, not empty and not "0".
  static bool parse_on(const char* value);
  // KEST_PROFILE_EVERY: an optional "+" and decimal digits, non-zero, within
  // 64 bits; 240 otherwise.
  static std::uint64_t parse_every(const char* value);
  static std::string on_line(std::uint64_t every);
  // The eight names of the present builtin that count a frame.
  static bool is_frame_name(std::string_view name);

  // Counts one completed call of `name`; returns true when the call was a
  // frame that completes a report period.
  bool record(std::string_view name, unsigned __int128 duration_ns);
  // The boxed report over all entries, as printed.
  std::string report() const;

  bool on() const { return on_; }
  std::uint64_t every() const { return every_; }
  std::uint64_t frames() const { return frames_; }
  const NameMap<ProfileEntry>& entries() const { return entries_; }

 private:
  // The thread's record, made by its first call.
  static Profiler& current();
  template <typename Forward>
  CallResult timed(std::string_view name, Forward&& forward);

  NameMap<ProfileEntry> entries_;
  std::uint64_t every_ = 240;
  std::uint64_t frames_ = 0;
  bool on_ = false;
};

// Every call by name passes through here (timing when profiling is on).
CallResult timed_call(Interpreter& interp, std::string_view name, ValueList args);

// Nanoseconds from a difference of wall-clock seconds, saturating: negative
// or NaN gives 0, too large gives the largest value.
unsigned __int128 duration_ns_from_seconds(double seconds);

}  // namespace kest
