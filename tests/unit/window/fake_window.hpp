// A window record on fake shells and a fake clock, with meters whose lines
// are collected instead of printed.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "env_guard.hpp"
#include "window/fake_shell.hpp"
#include "window/present.hpp"
#include "window/window.hpp"

namespace kest::window {

class FakeWindowTest : public ::testing::Test {
 protected:
  FakeWindowTest() {
    env_.unset("KEST_FPS_CAP");
    fakes_.clock = &clock_;
    window_.open_shell = fakes_.factory();
    window_.clock = &clock_;
    window_.refresh_hz = [this] {
      ++monitor_queries_;
      return refresh_;
    };
    meters_.print = [this](const std::string& line) { lines_.push_back(line); };
  }

  void open(std::uint64_t width = 320, std::uint64_t height = 200) {
    ASSERT_EQ(open_window(window_, "test", width, height), std::nullopt);
    frame_.assign(width * height, 0);
  }
  PresentOutcome present(const PresentHooks& hooks = {}) {
    return present_frame(window_, frame_, hooks, meters_);
  }
  FakeShell& shell() { return fakes_.last(); }
  FakeRecord& record() { return fakes_.last_record(); }
  // The input the next present's pump will report.
  FakeInput& input() { return shell().script(); }

  EnvGuard env_;
  FakeClock clock_;
  FakeShellFactory fakes_;  // outlives the window, which holds its shells
  Window window_;
  FrameMeters meters_;
  std::vector<std::string> lines_;
  std::vector<std::uint32_t> frame_;
  std::int32_t refresh_ = 60;
  int monitor_queries_ = 0;
};

}  // namespace kest::window
