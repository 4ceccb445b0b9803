/*
 * Turns the frame buffer into packed RGB bytes and writes them as PNG screenshots or numbered PPM
 * recording frames. pixel_count bounds every copy by both the stated size and the pixel vector,
 * write_rgb packs the bytes, and report writes the single failure line. The save functions return
 * their path or number even when the write failed.
 */
#include "gfx/frame_recording.hpp"

#include <chrono>
#include <filesystem>

#include <fmt/format.h>

#include "gfx/picture_io.hpp"
#include "gfx/textures.hpp"

namespace kest::gfx {

std::string screenshot_path(std::int64_t unix_seconds, std::string_view name, int width,
                            int height) {
  return fmt::format("screenshots/ss_{}_{}_{}x{}.png", unix_seconds, sanitize_identifier(name),
                     width, height);
}

std::int64_t unix_whole_seconds() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto s = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return s < 0 ? 0 : s;
}

namespace {

std::size_t pixel_count(const FrameBuffer& frame) {
  if (frame.width <= 0 || frame.height <= 0) return 0;
  std::size_t n = static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
  // Taking the smaller count means a pixel vector shorter than width × height is copied only as
  // far as it goes.
  return std::min(n, frame.pixels.size());
}

void write_rgb(std::uint8_t* p, const FrameBuffer& frame, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t w = frame.pixels[i];
    p[0] = static_cast<std::uint8_t>(w >> 16);
    p[1] = static_cast<std::uint8_t>(w >> 8);
    p[2] = static_cast<std::uint8_t>(w);
    p += 3;
  }
}

void append_rgb(std::vector<std::uint8_t>& out, const FrameBuffer& frame) {
  std::size_t n = pixel_count(frame);
  std::size_t at = out.size();
  // Appending after the existing bytes lets ppm_bytes put its header first without a second copy.
  out.resize(at + n * 3);
  write_rgb(out.data() + at, frame, n);
}

void report(std::FILE* log, std::string_view what, const std::string& path,
            const std::string& why) {
  std::string line = fmt::format("{} failed ({}): {}\n", what, path, why);
  std::fputs(line.c_str(), log);
}

}  // namespace

std::vector<std::uint8_t> frame_rgb_bytes(const FrameBuffer& frame) {
  std::vector<std::uint8_t> out;
  append_rgb(out, frame);
  return out;
}

RgbFrame frame_rgb(const FrameBuffer& frame) {
  RgbFrame out;
  out.width = std::max(frame.width, 0);
  out.height = std::max(frame.height, 0);
  std::size_t n = pixel_count(frame);
  if (n == 0) return out;
  out.bytes = LargePageBuffer(n * 3);
  // A null data pointer means the large-page allocation failed; the flag carries this to
  // save_screenshot, which then writes no image.
  out.out_of_memory = out.bytes.data() == nullptr;
  if (!out.out_of_memory) write_rgb(out.bytes.data(), frame, n);
  return out;
}

std::string save_screenshot(const RgbFrame& frame, std::string_view name, std::int64_t unix_seconds,
                            std::FILE* log) {
  std::error_code ec;
  // Directory errors are only collected in ec and are not reported here.
  std::filesystem::create_directories("screenshots", ec);
  int w = frame.width, h = frame.height;
  std::string path = screenshot_path(unix_seconds, name, w, h);
  // The size needed comes from the recorded width and height: a 4 × 2 frame needs 24 bytes, and a
  // shorter bytes buffer is refused.
  std::size_t need = std::size_t{3} * static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  std::string why;
  if (need == 0) {
    // An empty frame is still handed to the encoder, and any message it returns is reported like
    // other failures.
    why = encode_picture_file(path, nullptr, 0, 0, 3);
  } else if (frame.out_of_memory) {
    why = "not enough memory";
  } else if (frame.bytes.size() < need) {
    why = "frame buffer smaller than its size";
  } else {
    why = encode_picture_file(path, frame.bytes.data(), static_cast<std::uint32_t>(w),
                              static_cast<std::uint32_t>(h), 3);
  }
  if (!why.empty()) report(log, "screenshot", path, why);
  return path;
}

std::string save_screenshot(const FrameBuffer& frame, std::string_view name,
                            std::int64_t unix_seconds, std::FILE* log) {
  return save_screenshot(frame_rgb(frame), name, unix_seconds, log);
}

std::vector<std::uint8_t> ppm_bytes(const FrameBuffer& frame) {
  int w = std::max(frame.width, 0), h = std::max(frame.height, 0);
  std::string header = fmt::format("P6\n{} {}\n255\n", w, h);
  std::vector<std::uint8_t> out;
  // The 32 extra bytes leave room for the header text.
  out.reserve(std::size_t{3} * static_cast<std::size_t>(w) * static_cast<std::size_t>(h) + 32);
  out.assign(header.begin(), header.end());
  append_rgb(out, frame);
  return out;
}

std::string recorded_frame_path(std::uint32_t number) {
  // Zero-padding to five digits keeps file names sorting in frame order; for example, 7 becomes
  // frame_00007.ppm.
  return fmt::format("recordings/frame_{:05}.ppm", number);
}

std::uint32_t record_frame(FrameRecorder& recorder, const FrameBuffer& frame, std::FILE* log) {
  return record_frame(recorder, ppm_bytes(frame), log);
}

std::uint32_t record_frame(FrameRecorder& recorder, const std::vector<std::uint8_t>& bytes,
                           std::FILE* log) {
  std::uint32_t n = recorder.count;
  std::error_code ec;
  std::filesystem::create_directories("recordings", ec);
  std::string path = recorded_frame_path(n);
  std::string why = write_file_bytes(path, bytes.data(), bytes.size());
  if (!why.empty()) report(log, "record_frame", path, why);
  // The count advances even when the write failed, so frame numbers keep matching the number of
  // calls.
  recorder.count = n + 1;
  return n;
}

}  // namespace kest::gfx
