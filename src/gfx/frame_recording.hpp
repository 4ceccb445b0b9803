// Saving the frame: PNG screenshots with a time-stamped, sanitised name and
// numbered raw PPM frames for assembling a video elsewhere. Both keep their
// results when writing fails, and then say so in one line on `log`.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/canvas.hpp"
#include "gfx/large_pages.hpp"

namespace kest::gfx {

// "screenshots/ss_{unix seconds}_{sanitised name}_{w}x{h}.png".
std::string screenshot_path(std::int64_t unix_seconds, std::string_view name, int width,
                            int height);
// Whole seconds since the Unix epoch; 0 before it.
std::int64_t unix_whole_seconds();

// Red, green, blue bytes of every pixel, row-major (bits above 23 ignored).
std::vector<std::uint8_t> frame_rgb_bytes(const FrameBuffer& frame);

// The frame's RGB bytes as the screenshot saves them; the one copy of the
// frame a screenshot takes (a short-lived frame-sized buffer on large pages).
struct RgbFrame {
  int width = 0;
  int height = 0;
  LargePageBuffer bytes{0};
  bool out_of_memory = false;  // the bytes could not be had
};
RgbFrame frame_rgb(const FrameBuffer& frame);

// The whole of `screenshot`: creates "screenshots", writes the frame as PNG and
// returns the path, also when writing failed ("screenshot failed ({path}): {why}"
// then goes to `log`).
std::string save_screenshot(const RgbFrame& frame, std::string_view name, std::int64_t unix_seconds,
                            std::FILE* log = stderr);
std::string save_screenshot(const FrameBuffer& frame, std::string_view name,
                            std::int64_t unix_seconds, std::FILE* log = stderr);

// "P6\n{w} {h}\n255\n" followed by the frame's RGB bytes.
std::vector<std::uint8_t> ppm_bytes(const FrameBuffer& frame);
// "recordings/frame_{:05}.ppm".
std::string recorded_frame_path(std::uint32_t number);

// The frames recorded so far in this run (`record_count`).
struct FrameRecorder {
  std::uint32_t count = 0;
};
// The whole of `record_frame`: writes frame number `count` (creating
// "recordings"), counts it (modulo 2^32) and returns its number, also when
// writing failed ("record_frame failed ({path}): {why}" then goes to `log`).
std::uint32_t record_frame(FrameRecorder& recorder, const FrameBuffer& frame,
                           std::FILE* log = stderr);
// The same with the frame's `ppm_bytes` made beforehand.
std::uint32_t record_frame(FrameRecorder& recorder, const std::vector<std::uint8_t>& ppm,
                           std::FILE* log = stderr);

}  // namespace kest::gfx
