// An interpreter with the builtin library whose windows are fake shells on a
// fake clock, so frame loops run instantly and without a display; the frame
// meters print into `lines_`. Scripts run through the interpreter and the
// test then reads the frame buffer through the window service.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "builtins/registry.hpp"
#include "builtins/window/window_state.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/profiler.hpp"
#include "syntax/parser.hpp"
#include "window/fake_shell.hpp"
#include "window/meters.hpp"

namespace kest {

class WindowBuiltinsTest : public ::testing::Test {
 protected:
  WindowBuiltinsTest() {
    if (const char* cap = std::getenv("KEST_FPS_CAP")) saved_cap_ = cap;
    ::unsetenv("KEST_FPS_CAP");
    fakes_.clock = &clock_;
    auto state = cell().borrow_mut();
    state->window.open_shell = fakes_.factory();
    state->window.clock = &clock_;
    state->window.refresh_hz = [] { return 60; };
    saved_meters_ = std::move(window::thread_frame_meters());
    meters_on(false);
  }
  ~WindowBuiltinsTest() override {
    window::thread_frame_meters() = std::move(saved_meters_);
    if (!saved_cap_.empty()) ::setenv("KEST_FPS_CAP", saved_cap_.c_str(), 1);
  }

  // Fresh meters on this thread, the frame-rate report on or off; each line
  // is kept with the frame count at the time it was printed.
  void meters_on(bool fps) {
    window::FrameMeters& m = window::thread_frame_meters();
    m = window::FrameMeters{window::FrameRateMeter(fps), window::PhaseProfiler(false), {}};
    m.print = [this](const std::string& line) {
      lines_.push_back(line);
      line_frames_.push_back(in_.frame_count);
    };
  }

  BorrowCell<builtins::WindowState>& cell() { return builtins::window_cell(in_); }

  // Calls a builtin (or user function) by name.
  CallResult call(std::string_view name, ValueList args = {}) {
    return timed_call(in_, name, std::move(args));
  }
  // Calls and expects success.
  Value ok(std::string_view name, ValueList args = {}) {
    CallResult r = call(name, std::move(args));
    EXPECT_TRUE(r.ok()) << name << ": " << (r.ok() ? "" : r.flow().message);
    return r.ok() ? r.take_value() : Value::unit();
  }
  // The error message of a call that must fail.
  std::string error(std::string_view name, ValueList args = {}) {
    CallResult r = call(name, std::move(args));
    EXPECT_TRUE(r.is_flow()) << name << " did not fail";
    return r.is_flow() ? r.flow().message : std::string();
  }

  // Registers the script and runs its `start` binding; the error text, if any.
  std::string run(std::string_view source) {
    ParseResult parsed = parse_source(source);
    if (!parsed.ok()) return "parse error";
    if (auto message = in_.register_program(parsed.items)) return *message;
    const Expr* entry = in_.bindings.find("start");
    if (!entry) return "no start";
    ScopeMap scope = in_.globals;
    EvalResult r = in_.eval(*entry, scope);
    return r.is_flow() ? r.flow().message : std::string();
  }

  std::uint32_t pixel(int x, int y) {
    auto state = cell().borrow();
    return state->frame.at(x, y);
  }
  std::uint32_t colour() { return cell().borrow()->draw.colour; }

  window::FakeClock clock_;
  window::FakeShellFactory fakes_;  // outlives the interpreter's windows
  window::FrameMeters saved_meters_;
  std::string saved_cap_;
  std::vector<std::string> lines_;
  std::vector<std::uint64_t> line_frames_;
  Interpreter in_{&builtins::library()};
};

inline Value num(double d) { return Value::number(d); }
inline Value text(const char* s) { return Value::str(s); }

}  // namespace kest
