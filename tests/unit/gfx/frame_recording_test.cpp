// Screenshots and frame recordings: paths, exact PPM bytes, PNG contents,
// and failed writes that keep their results and say so once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "gfx/frame_recording.hpp"
#include "gfx/large_pages.hpp"
#include "gfx/picture_io.hpp"
#include "gfx_test_support.hpp"
#include "temp_dir.hpp"

namespace kest::gfx {
namespace {

using testing::read_text;
using testing::ScopedWorkDir;

TEST(Screenshot, PathHasTimeSanitisedNameAndSize) {
  EXPECT_EQ(screenshot_path(1700000000, "my shot!", 800, 600),
            "screenshots/ss_1700000000_my_shot__800x600.png");
  EXPECT_EQ(screenshot_path(5, "\u00e9t\u00e9", 1, 2), "screenshots/ss_5_\u00e9t\u00e9_1x2.png");
  EXPECT_GT(unix_whole_seconds(), 1700000000);
}

TEST(Screenshot, WritesAPngOfTheFrame) {
  ScopedWorkDir dir;
  auto frame = testing::make_frame(13, 7, 0x01123456);  // the mark bit is not saved
  frame.pixels[0] = 0xFF0000;
  std::string path = save_screenshot(frame, "game", 42);
  EXPECT_EQ(path, "screenshots/ss_42_game_13x7.png");
  auto loaded = load_picture(path);
  ASSERT_TRUE(std::holds_alternative<Picture>(loaded));
  const Picture& p = std::get<Picture>(loaded);
  EXPECT_EQ(p.width, 13u);
  EXPECT_EQ(p.height, 7u);
  // The PNG holds four bytes per pixel, so rgba[4..6] is pixel 1's red, green and blue (0x12,
  // 0x34, 0x56). The fill's top byte 0x01 appears nowhere in the colour bytes.
  EXPECT_EQ(p.rgba[0], 0xFF);
  EXPECT_EQ(p.rgba[4], 0x12);
  EXPECT_EQ(p.rgba[5], 0x34);
  EXPECT_EQ(p.rgba[6], 0x56);
}

TEST(Screenshot, RgbCopyOfTheFrame) {
  auto frame = testing::make_frame(3, 2, 0x01123456);
  frame.pixels[4] = 0xFFA0B0C0;  // bits above the colour are dropped
  RgbFrame rgb = frame_rgb(frame);
  EXPECT_EQ(rgb.width, 3);
  EXPECT_EQ(rgb.height, 2);
  EXPECT_FALSE(rgb.out_of_memory);
  // 3 x 2 pixels at three bytes each makes 18 bytes.
  ASSERT_EQ(rgb.bytes.size(), 18u);
  std::vector<std::uint8_t> bytes(rgb.bytes.data(), rgb.bytes.data() + rgb.bytes.size());
  EXPECT_EQ(bytes, frame_rgb_bytes(frame));
  // Pixel 4 starts at byte 4 * 3 = 12, so 0xA0, 0xB0 and 0xC0 sit at bytes 12 to 14, and its 0xFF
  // top byte is gone.
  EXPECT_EQ(bytes[12], 0xA0);
  EXPECT_EQ(bytes[14], 0xC0);
  // A frame with zero width has no bytes to hold, so its buffer is null rather than an empty
  // allocation.
  EXPECT_EQ(frame_rgb(testing::make_frame(0, 5)).bytes.data(), nullptr);
}

TEST(LargePages, BufferIsAlignedWritableAndMoves) {
  LargePageBuffer empty(0);
  EXPECT_EQ(empty.data(), nullptr);
  EXPECT_EQ(empty.size(), 0u);
  LargePageBuffer big(4460800);
  ASSERT_NE(big.data(), nullptr);
  EXPECT_EQ(big.size(), 4460800u);
  // The address must fall on a 2 MiB (1 << 21) boundary.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(big.data()) % (std::uintptr_t{1} << 21), 0u);
  big.data()[0] = 1;
  big.data()[big.size() - 1] = 2;
  std::uint8_t* at = big.data();
  LargePageBuffer moved(std::move(big));
  // Moving leaves the source holding null while the new owner keeps the same address and contents.
  EXPECT_EQ(big.data(), nullptr);
  EXPECT_EQ(moved.data(), at);
  EXPECT_EQ(moved.data()[moved.size() - 1], 2);
  empty = std::move(moved);
  EXPECT_EQ(empty.data(), at);
  EXPECT_EQ(large_page_capacity(100), 100u);
  EXPECT_EQ(large_page_capacity((std::size_t{1} << 21) - 1), (std::size_t{1} << 21) - 1);
  // As these cases show, requests under one 2 MiB page are returned as they are, and larger ones
  // become whole 2 MiB pages less 64 bytes. 4460800 is more than 4 MiB - 64, so it needs three
  // pages: 6291456 - 64.
  EXPECT_EQ(large_page_capacity(4460800), (std::size_t{6} << 20) - 64);
  EXPECT_EQ(large_page_capacity((std::size_t{4} << 20) - 64), (std::size_t{4} << 20) - 64);
  // A frame buffer on large pages is still all black and can shrink and grow.
  FrameBuffer frame;
  frame.resize(1360, 820);
  // 1360 * 820 = 1115200 pixels, every one of them zero.
  EXPECT_EQ(std::count(frame.pixels.begin(), frame.pixels.end(), 0u), 1360 * 820);
  frame.pixels[5] = 7;
  frame.resize(2, 2);
  // The 7 written before the shrink does not survive. After each resize the pixels are all zero
  // again.
  EXPECT_EQ(frame.pixels, std::vector<std::uint32_t>(4, 0));
  frame.resize(1400, 900);
  EXPECT_EQ(std::count(frame.pixels.begin(), frame.pixels.end(), 0u), 1400 * 900);
  // Advice on memory that is not a mapping of its own changes nothing.
  std::vector<std::uint32_t> words(1 << 20, 7);
  // The vector spans 4 MiB (1 << 20 words of four bytes), and its contents must be unchanged
  // afterwards.
  advise_large_pages(words.data(), words.size() * 4);
  EXPECT_EQ(words[12345], 7u);
}

TEST(Screenshot, FailedWriteKeepsThePathAndPrintsOneLine) {
  ScopedWorkDir dir;
  // A plain file named "screenshots" stops the folder from being made, so the write fails.
  testing::write_text("screenshots", "a file in the folder's place");
  auto frame = testing::make_frame(2, 2);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(save_screenshot(frame, "x", 1), "screenshots/ss_1_x_2x2.png");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "screenshot failed (screenshots/ss_1_x_2x2.png): Not a directory (os error 20)\n");
}

TEST(FrameRecording, PpmBytesOfATwoByOneFrame) {
  auto frame = testing::make_frame(2, 1);
  frame.pixels = {0x01FF0000, 0x0000FF};
  auto bytes = ppm_bytes(frame);
  // The header "P6\n2 1\n255\n" is 11 bytes, followed by 3 bytes per pixel, 17 in all. The first
  // pixel's top byte 0x01 is dropped.
  const std::string expect("P6\n2 1\n255\n\xFF\x00\x00\x00\x00\xFF", 17);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expect);
}

TEST(FrameRecording, NumbersFilesAndCountsFailuresToo) {
  ScopedWorkDir dir;
  auto frame = testing::make_frame(2, 1);
  FrameRecorder rec;
  // record_frame returns the number the frame was saved under, then advances the count.
  EXPECT_EQ(record_frame(rec, frame), 0u);
  EXPECT_EQ(record_frame(rec, frame), 1u);
  // File 00001 is the second frame: an 11-byte header plus 2 pixels at 3 bytes.
  EXPECT_EQ(read_text("recordings/frame_00001.ppm").size(), 11u + 6u);
  // Numbers are padded to five digits, and wider numbers are written out in full.
  EXPECT_EQ(recorded_frame_path(100000), "recordings/frame_100000.ppm");
  std::filesystem::remove_all("recordings");
  // A file put where the folder was makes the next write fail.
  testing::write_text("recordings", "a file in the folder's place");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(record_frame(rec, frame), 2u);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "record_frame failed (recordings/frame_00002.ppm): Not a directory (os error 20)\n");
  // The failed write still used up number 2, so the count is 3.
  EXPECT_EQ(rec.count, 3u);
  rec.count = UINT32_MAX;
  EXPECT_EQ(record_frame(rec, frame), UINT32_MAX);
  // Recording at UINT32_MAX returns that number and wraps the count to 0.
  EXPECT_EQ(rec.count, 0u);
}

}  // namespace
}  // namespace kest::gfx
