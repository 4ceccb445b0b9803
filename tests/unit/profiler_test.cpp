// The builtin-call profiler: settings, frame counting and the report box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "builtins/registry.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/profiler.hpp"
#include "syntax/parser.hpp"

namespace kest {
namespace {

// One millisecond in nanoseconds, as an unsigned 128-bit value like the durations checked in
// DurationSaturates.
constexpr unsigned __int128 kMs = 1'000'000;

// Builds a box line of the corner plus 78 '─' and a newline, matching the separators and closing
// line of the report.
std::string rule(const char* corner) {
  std::string line = corner;
  for (int i = 0; i < 78; ++i) line += "─";
  return line + "\n";
}

TEST(ProfilerTest, ProfileSwitch) {
  struct Case {
    const char* value;
    bool on;
  };
  // Unset, empty, "0" and the byte 0xFF mean off; "00" and "no" both mean on.
  const Case cases[] = {{nullptr, false}, {"", false},  {"0", false},    {"00", true},
                        {"1", true},      {"no", true}, {"\xff", false}, {"é", true}};
  for (const auto& c : cases)
    EXPECT_EQ(Profiler::parse_on(c.value), c.on) << (c.value ? c.value : "(unset)");
}

TEST(ProfilerTest, ReportPeriod) {
  struct Case {
    const char* value;
    std::uint64_t every;
  };
  // Anything but an optional single plus and digits falls back to 240, as do zero and values past
  // the uint64 range; leading zeros are allowed and the uint64 maximum itself is kept.
  const Case cases[] = {
      {nullptr, 240},
      {"", 240},
      {"+", 240},
      {"-5", 240},
      {"abc", 240},
      {"0", 240},
      {"+0", 240},
      {" 5", 240},
      {"5 ", 240},
      {"5x", 240},
      {"60", 60},
      {"+60", 60},
      {"0007", 7},
      {"++6", 240},
      {"18446744073709551616", 240},
      {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Profiler::parse_every(c.value), c.every) << (c.value ? c.value : "(unset)");
}

TEST(ProfilerTest, OnLine) {
  EXPECT_EQ(Profiler::on_line(240),
            "[kest-profile] ON — report every 240 frames (set KEST_PROFILE_EVERY to change)\n");
}

// Names match exactly and by case; 呈現 is rejected although 呈现 is accepted.
TEST(ProfilerTest, FrameNames) {
  for (const char* name :
       {"show", "present", "gfx_present", "显", "呈现", "表示", "표시", "แสดงผล"})
    EXPECT_TRUE(Profiler::is_frame_name(name)) << name;
  for (const char* name : {"Show", "present_frame", "println", "", "呈現"})
    EXPECT_FALSE(Profiler::is_frame_name(name)) << name;
}

TEST(ProfilerTest, FramesCompleteAPeriod) {
  // On, with a period of 3 frames; only frame names advance the frame count.
  Profiler p("1", "3");
  EXPECT_TRUE(p.on());
  EXPECT_FALSE(p.record("println", 5));
  EXPECT_FALSE(p.record("show", 5));
  EXPECT_FALSE(p.record("present", 5));
  EXPECT_FALSE(p.record("draw", 5));
  // Third frame name, so record reports the period as complete; the next show counts frame 4 but
  // returns false.
  EXPECT_TRUE(p.record("表示", 5));
  EXPECT_FALSE(p.record("show", 5));
  EXPECT_EQ(p.frames(), 4u);
  EXPECT_EQ(p.entries().at("show").calls, 2u);
  EXPECT_EQ(p.entries().at("show").total_ns, 10u);
}

TEST(ProfilerTest, DurationSaturates) {
  // Negative and NaN seconds give 0, and an amount too large saturates at the 128-bit maximum.
  EXPECT_EQ(duration_ns_from_seconds(-1.0), 0u);
  EXPECT_EQ(duration_ns_from_seconds(std::nan("")), 0u);
  EXPECT_EQ(duration_ns_from_seconds(0.5), 500'000'000u);
  EXPECT_EQ(duration_ns_from_seconds(1e40), std::numeric_limits<unsigned __int128>::max());
}

TEST(ProfilerTest, ReportBox) {
  // Period 2, so the second show completes it; show totals 3 ms over 2 calls, println 1 ms over 4.
  Profiler p("1", "2");
  p.record("println", 1 * kMs);
  p.record("println", 0);
  p.record("show", 2 * kMs);
  p.record("println", 0);
  p.record("println", 0);
  EXPECT_TRUE(p.record("show", 1 * kMs));
  // Rows are ordered by total time: show's 3 of 4 ms is 75.0%, and each per-frame column divides
  // by the 2 frames.
  const std::string expected =
      "\n┌─ KEST PROFILE ── frames=2 ─ builtin calls by total inclusive time ─────────────\n"
      "│ builtin                      calls  calls/fr   total_ms  ms/frame  %time\n" +
      rule("├") +
      "│ show                             2       1.0        3.0     1.500  75.0%\n"
      "│ println                          4       2.0        1.0     0.500  25.0%\n" +
      rule("├") +
      "│ TOTAL 6 builtin calls, 4.0 ms over 2 frames  →  3 calls/frame, 2.00 ms/frame in "
      "builtins\n" +
      rule("└");
  EXPECT_EQ(p.report(), expected);
}

TEST(ProfilerTest, NamesAreCutByCharacters) {
  // Names are cut at 24 characters: 24 fit, 25 become 23 plus an ellipsis, counted by character
  // and not by byte.
  Profiler p("1", nullptr);
  const std::string exactly24 = "abcdefghijklmnopqrstuvwx";
  const std::string han25 = "一二三四五六七八九十一二三四五六七八九十一二三四五";
  p.record(exactly24, 3);
  p.record(exactly24 + "y", 2);
  p.record(han25, 1);
  std::string report = p.report();
  EXPECT_NE(report.find("│ abcdefghijklmnopqrstuvwx         1"), std::string::npos);
  EXPECT_NE(report.find("│ abcdefghijklmnopqrstuvw…         1"), std::string::npos);
  EXPECT_NE(report.find("│ 一二三四五六七八九十一二三四五六七八九十一二三…         1"),
            std::string::npos);
}

TEST(ProfilerTest, ReportListsThirtyRowsButTotalsAll) {
  Profiler p("1", nullptr);
  // Name i takes i+1 ms, so only name05 to name34 make the top 30, and the total is 1+2+...+35 =
  // 630 ms.
  for (int i = 0; i < 35; ++i) p.record(fmt::format("name{:02}", i), (i + 1) * kMs);
  std::string report = p.report();
  EXPECT_NE(report.find("│ name34 "), std::string::npos);
  EXPECT_NE(report.find("│ name05 "), std::string::npos);
  EXPECT_EQ(report.find("│ name04 "), std::string::npos);
  // With 0 frames the per-frame figures equal the totals.
  EXPECT_NE(report.find("│ TOTAL 35 builtin calls, 630.0 ms over 0 frames  →  35 calls/frame, "
                        "630.00 ms/frame in builtins\n"),
            std::string::npos);
  // Header, columns, 2 separators, 30 rows, totals, closing line.
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1 + 1 + 1 + 1 + 30 + 1 + 1 + 1);
}

TEST(ProfilerTest, EmptyReportHasNoPercentages) {
  // Zero total time gives 0.0% rather than a division by zero.
  Profiler p("1", nullptr);
  p.record("show", 0);
  EXPECT_NE(p.report().find(
                "│ show                             1       1.0        0.0     0.000   0.0%\n"),
            std::string::npos);
}

// Switched off (the test runs without KEST_PROFILE) the wrapper forwards
// results and errors unchanged.
TEST(ProfilerTest, TimedCallForwardsResults) {
  Interpreter in(&builtins::library());
  CallResult ok = timed_call(in, "ok", {Value::number(1)});
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok.value().to_display_string(), "Ok(1)");
  // An unknown name comes back as a flow carrying the message.
  CallResult unknown = timed_call(in, "no_such_function", {});
  ASSERT_TRUE(unknown.is_flow());
  EXPECT_EQ(unknown.flow().message, "unknown function 'no_such_function'");
}

TEST(ProfilerTest, TimedBuiltinCallForwardsResults) {
  Interpreter in(&builtins::library());
  const BuiltinRef ok_ref = *in.builtins->find("ok");
  // The name passed is only the label the call is recorded under; the call itself runs the builtin
  // behind ok_ref.
  CallResult ok = Profiler::timed_builtin_call(in, ok_ref, "好", {Value::number(1)});
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok.value().to_display_string(), "Ok(1)");
  // An id equal to BuiltinId::Count is past the table, and the message uses the given name.
  const BuiltinRef missing{static_cast<std::uint16_t>(BuiltinId::Count), 0};
  CallResult failed = Profiler::timed_builtin_call(in, missing, "made_up", {});
  ASSERT_TRUE(failed.is_flow());
  EXPECT_EQ(failed.flow().message, "builtin 'made_up' is not available yet");
  // Without a builtin library the call goes the way of a call by name.
  Interpreter bare;
  CallResult unknown = Profiler::timed_builtin_call(bare, ok_ref, "ok", {Value::number(1)});
  ASSERT_TRUE(unknown.is_flow());
  EXPECT_EQ(unknown.flow().message, "unknown function 'ok'");
}

// The form on the caller's list releases the arguments as the call ends and
// leaves the list empty, its storage kept for the next call.
TEST(ProfilerTest, TimedBuiltinCallOnEmptiesTheList) {
  Interpreter in(&builtins::library());
  const BuiltinRef str = *in.builtins->find("str");
  // Held by both shared and args, so sole_holder afterwards shows that the call dropped the list's
  // copy.
  const Value shared = Value::list({Value::number(1)});
  ValueList args{shared, Value::number(2)};
  CallResult r = Profiler::timed_builtin_call_on(in, str, "str", args);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().to_display_string(), "[1]");
  EXPECT_TRUE(args.empty());
  EXPECT_GE(args.capacity(), 2u);
  EXPECT_TRUE(shared.sole_holder());
  // Even the failing call on a bare interpreter empties the list and drops its copy.
  Interpreter bare;
  args.push_back(shared);
  CallResult unknown = Profiler::timed_builtin_call_on(bare, str, "str", args);
  ASSERT_TRUE(unknown.is_flow());
  EXPECT_EQ(unknown.flow().message, "unknown function 'str'");
  EXPECT_TRUE(args.empty());
  EXPECT_TRUE(shared.sole_holder());
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  // Keeps the earlier value to restore; name_ keeps the pointer, so callers pass names that
  // outlive the object.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  // Puts back the earlier value, or removes the variable if there was none.
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Switched on, calls of resolved builtins share the thread's record with
// calls by name and count under the name as called.
TEST(ProfilerTest, ResolvedBuiltinsCountUnderTheirCalledNames) {
  // Filled inside the worker with what it wrote to stderr.
  std::string err;
  {
    // Both variables are set before the worker starts, so its new record is switched on with a
    // period of 1.
    ScopedEnv profile("KEST_PROFILE", "1");
    ScopedEnv every("KEST_PROFILE_EVERY", "1");
    std::thread worker([&err] {  // a new thread makes a new record
      Interpreter in(&builtins::library());
      ParseResult parsed = parse_source("fn show() { 1 }");
      ASSERT_TRUE(parsed.ok());
      ASSERT_FALSE(in.register_program(parsed.items).has_value());
      const BuiltinRef max = *in.builtins->find("max");
      ::testing::internal::CaptureStderr();
      // Two calls through max's ref under the name maximum, one call of max by name, then the
      // program's own show, whose name completes the one-frame period and prints the report.
      CallResult r =
          Profiler::timed_builtin_call(in, max, "maximum", {Value::number(1), Value::number(2)});
      Profiler::timed_builtin_call(in, max, "maximum", {Value::number(3), Value::number(2)});
      Profiler::timed_call(in, "max", {Value::number(1), Value::number(2)});
      Profiler::timed_call(in, "show", {});
      err = ::testing::internal::GetCapturedStderr();
      ASSERT_TRUE(r.ok());
      EXPECT_EQ(r.value().to_display_string(), "2");
    });
    worker.join();
  }
  // stderr must begin with the on line for period 1, followed straight away by the box header for
  // one frame.
  EXPECT_EQ(err.rfind(Profiler::on_line(1) + "\n┌─ KEST PROFILE ── frames=1 ─", 0), 0u) << err;
  EXPECT_NE(err.find("│ maximum                          2       2.0"), std::string::npos) << err;
  EXPECT_NE(err.find("│ max                              1       1.0"), std::string::npos) << err;
  EXPECT_NE(err.find("│ show                             1       1.0"), std::string::npos) << err;
  EXPECT_NE(err.find("│ TOTAL 4 builtin calls, "), std::string::npos) << err;
}

}  // namespace
}  // namespace kest
