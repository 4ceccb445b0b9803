// Pictures: creation bounds, pixel access, scaled drawing and picture files.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "gfx/picture.hpp"
#include "gfx/picture_io.hpp"
#include "gfx_test_support.hpp"
#include "temp_dir.hpp"

namespace kest::gfx {
namespace {

using testing::ScopedWorkDir;

// The inflated image data of a PNG file: every row begins with its filter byte.
std::vector<std::uint8_t> png_rows(const std::string& path, std::size_t expected_size) {
  // If the file cannot be opened, `file` stays empty, no chunk is read, and the function returns
  // an empty vector unless `uncompress` reports Z_OK.
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), {});
  std::vector<std::uint8_t> idat;
  // PNG stores chunk lengths as big-endian 32-bit numbers; this reads one starting at byte `at`.
  auto be32 = [&](std::size_t at) {
    return (std::uint32_t{file[at]} << 24) | (std::uint32_t{file[at + 1]} << 16) |
           (std::uint32_t{file[at + 2]} << 8) | file[at + 3];
  };
  // Reading starts at 8 to pass the 8-byte PNG signature. Each chunk is a 4-byte length, a 4-byte
  // type, the data and a 4-byte CRC, so the next chunk starts 12 + length bytes on.
  for (std::size_t at = 8; at + 8 <= file.size();) {
    std::uint32_t length = be32(at);
    std::string type(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                     file.begin() + static_cast<std::ptrdiff_t>(at + 8));
    // A chunk whose data and CRC would run past the end ends the scan, so a truncated file yields
    // only the IDAT bytes seen so far.
    if (at + 12 + length > file.size()) break;
    // The zlib stream may be split over several IDAT chunks, so their data is joined in file order
    // before inflating.
    if (type == "IDAT")
      idat.insert(idat.end(), file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                  file.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
    at += 12 + length;
  }
  // There is one spare byte. A stream longer than expected either fails to fit, giving an empty
  // result, or leaves `size` at expected + 1, so the caller's size check catches both.
  std::vector<std::uint8_t> rows(expected_size + 1);
  uLongf size = rows.size();
  if (uncompress(rows.data(), &size, idat.data(), idat.size()) != Z_OK) return {};
  // `uncompress` sets `size` to the number of bytes it actually wrote.
  rows.resize(size);
  return rows;
}

// Sizes come in as doubles. Zero, negative and NaN sides become 1, 2.9 truncates to 2, and
// oversized products are refused.
TEST(Picture, SizesAreRaisedSaturatedAndBounded) {
  struct Case {
    double w, h;
    bool made;
    std::uint32_t width, height;
  } cases[] = {
      {0, -3, true, 1, 1},     {std::nan(""), 2.9, true, 1, 2}, {3, 4, true, 3, 4},
      {1e9, 1e9, false, 0, 0}, {1e300, 1, false, 0, 0},         {16384, 16384, true, 16384, 16384},
  };
  for (auto c : cases) {
    // 16384 x 16384 is about 2.7e8 pixels, or 1 GiB at 4 bytes each, so that case checks only
    // `picture_size_allowed` below.
    if (c.w * c.h > 1e8 && c.made) continue;  // do not allocate the gigabyte in a unit test
    auto p = make_picture(c.w, c.h);
    ASSERT_EQ(p.has_value(), c.made) << c.w << "x" << c.h;
    if (!p) continue;
    EXPECT_EQ(p->width, c.width);
    EXPECT_EQ(p->height, c.height);
    EXPECT_EQ(p->rgba.size(), std::size_t{c.width} * c.height * 4);
  }
  EXPECT_TRUE(picture_size_allowed(16384, 16384));
  EXPECT_FALSE(picture_size_allowed(16385, 16384));
  // A side of 1 does not rescue a height past 2^28, and a zero side is refused here even though
  // `make_picture` raises it to 1.
  EXPECT_FALSE(picture_size_allowed(1, (std::uint64_t{1} << 28) + 1));
  EXPECT_FALSE(picture_size_allowed(0, 5));
}

TEST(Picture, PixelsClampAndOutOfRangeIsNeutral) {
  Picture p = *make_picture(2, 2);
  // Channels clamp and truncate: 300 gives 255, -5 gives 0, 12.7 gives 12. NaN red below reads
  // back as 0.
  set_picture_pixel(p, 0, 0, 300, -5, 12.7, 255);
  EXPECT_EQ(picture_channel(p, 0, 0, Channel::Red), 255);
  EXPECT_EQ(picture_channel(p, 0, 0, Channel::Green), 0);
  EXPECT_EQ(picture_channel(p, 0, 0, Channel::Blue), 12);
  EXPECT_EQ(picture_channel(p, 0, 0, Channel::Alpha), 255);
  set_picture_pixel(p, 1, 1, std::nan(""), 1, 2, 3);
  EXPECT_EQ(picture_channel(p, 1, 1, Channel::Red), 0);
  set_picture_pixel(p, 2, 0, 9, 9, 9, 9);  // outside: nothing
  set_picture_pixel(p, -1, 0, 9, 9, 9, 9);
  EXPECT_EQ(picture_channel(p, 2, 0, Channel::Red), 0);
  EXPECT_EQ(picture_channel(p, 0, -1, Channel::Red), 0);
  PictureList list;
  // `find` takes a double index. With one picture, 0.7 finds it and 5 and -1 do not.
  list.add(std::move(p));
  EXPECT_EQ(list.find(5), nullptr);
  EXPECT_EQ(list.find(-1), nullptr);
  EXPECT_NE(list.find(0.7), nullptr);
}

TEST(Picture, DrawScalesNearestAndBlendsByAlpha) {
  Picture p = *make_picture(2, 2);
  set_picture_pixel(p, 0, 0, 255, 0, 0, 255);
  set_picture_pixel(p, 1, 0, 0, 255, 0, 255);
  set_picture_pixel(p, 0, 1, 0, 0, 255, 255);
  set_picture_pixel(p, 1, 1, 255, 255, 255, 0);  // transparent: keeps the frame
  auto frame = testing::make_frame(6, 6, 0x01101010);
  // The 2 x 2 picture is scaled into a 4 x 4 box at (1, 1), so each source pixel fills a 2 x 2
  // block. The alpha-0 pixel leaves the frame value, its top byte included.
  draw_picture(whole_frame(frame), p, 1, 1, 4, 4);
  const std::uint32_t expect[4][4] = {{0xFF0000, 0xFF0000, 0x00FF00, 0x00FF00},
                                      {0xFF0000, 0xFF0000, 0x00FF00, 0x00FF00},
                                      {0x0000FF, 0x0000FF, 0x01101010, 0x01101010},
                                      {0x0000FF, 0x0000FF, 0x01101010, 0x01101010}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(frame.at(x + 1, y + 1), expect[y][x]) << x << "," << y;
  EXPECT_EQ(frame.at(0, 0), 0x01101010u);

  Picture half = *make_picture(1, 1);
  set_picture_pixel(half, 0, 0, 255, 0, 100, 128);
  // The frame pixel is red 255, green 255, blue 0 with 0x01 in its top byte. At alpha 128 the
  // frame weighs 127/255: red (255*127 + 255*128)/255 = 255, green 127, blue 100*128/255 = 50, and
  // the top byte is not kept.
  auto f2 = testing::make_frame(1, 1, 0x01FF0000 | 0x00FF00);
  draw_picture(whole_frame(f2), half, 0, 0, 1, 1);
  EXPECT_EQ(f2.at(0, 0), ((255u * 127 + 255 * 128) / 255 << 16) | ((255u * 127) / 255 << 8) |
                             (100u * 128 / 255));
  // Zero sizes and far-off or extreme placements draw nothing and do not overflow.
  auto f3 = testing::make_frame(4, 4);
  draw_picture(whole_frame(f3), p, 10, 10, 0, 50);
  draw_picture(whole_frame(f3), p, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX);
  // INT32_MIN + INT32_MAX is -1, so this box ends one pixel left of the frame.
  draw_picture(whole_frame(f3), p, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
  EXPECT_TRUE(testing::touched(f3).empty());
}

TEST(PictureFiles, SaveCreatesFoldersAndLoadReadsBack) {
  ScopedWorkDir dir;
  Picture p = *make_picture(3, 2);
  set_picture_pixel(p, 2, 1, 10, 20, 30, 40);
  // Saving creates the missing folders out/a. An unknown extension fails, and extensions match
  // regardless of case (x.BMP).
  EXPECT_TRUE(save_picture(p, "out/a/b.png"));
  EXPECT_FALSE(save_picture(p, "out/a/b.unknown"));
  PictureList list;
  // The path uses backslashes yet finds the file saved with slashes. The return value is the new
  // picture's index in the list: 0 here, 1 for the second load.
  EXPECT_EQ(load_picture_into(list, "out\\a\\b.png", std::nullopt), 0);
  const Picture& back = *list.find(0);
  EXPECT_EQ(back.width, 3u);
  EXPECT_EQ(back.rgba, p.rgba);
  EXPECT_TRUE(save_picture(p, "x.BMP"));
  EXPECT_TRUE(save_picture(p, "x.tga"));
  EXPECT_TRUE(save_picture(p, "x.jpg"));
  EXPECT_EQ(load_picture_into(list, "x.tga", std::nullopt), 1);
}

// Every PNG row must be written with filter type 0, and loading must give back the same bytes. For
// 3-channel input, alpha loads as 255.
TEST(PictureFiles, PngRowsAreUnfilteredAndDecodeToTheSamePixels) {
  ScopedWorkDir dir;
  const std::uint32_t w = 61, h = 37;
  for (int channels : {3, 4}) {
    // Gradients and a noisy band: rows on which the codec's own choice would
    // be one of the predicting filters.
    std::vector<std::uint8_t> pixels;
    for (std::uint32_t y = 0; y < h; ++y) {
      for (std::uint32_t x = 0; x < w; ++x) {
        // `noise` keeps the top 8 bits of a multiplicative mix of x and y, so rows past 20 do not
        // follow a smooth gradient.
        std::uint32_t noise = (x * 2654435761u + y * 40503u) >> 24;
        std::uint8_t rgba[4] = {static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 6),
                                static_cast<std::uint8_t>(y > 20 ? noise : x + y),
                                static_cast<std::uint8_t>(255 - x)};
        pixels.insert(pixels.end(), rgba, rgba + channels);
      }
    }
    std::string path = channels == 3 ? "rgb.png" : "rgba.png";
    // `encode_picture_file` returns error text; an empty string means the file was written.
    ASSERT_EQ(encode_picture_file(path, pixels.data(), w, h, channels), "");
    // Each row is one filter byte plus the pixels, e.g. 61 * 3 + 1 = 184 bytes for RGB.
    std::size_t row_bytes = w * static_cast<std::size_t>(channels) + 1;
    std::vector<std::uint8_t> rows = png_rows(path, row_bytes * h);
    ASSERT_EQ(rows.size(), row_bytes * h) << channels;
    for (std::uint32_t y = 0; y < h; ++y) EXPECT_EQ(rows[y * row_bytes], 0) << "row " << y;
    auto loaded = load_picture(path);
    ASSERT_TRUE(std::holds_alternative<Picture>(loaded));
    const Picture& back = std::get<Picture>(loaded);
    ASSERT_EQ(back.width, w);
    ASSERT_EQ(back.height, h);
    for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
      for (int c = 0; c < 4; ++c) {
        std::uint8_t want =
            c < channels
                ? pixels[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)]
                : 255;
        ASSERT_EQ(back.rgba[i * 4 + static_cast<std::size_t>(c)], want) << i << " " << c;
      }
    }
  }
}

TEST(PictureFiles, FailedLoadsPrintOneLine) {
  ScopedWorkDir dir;
  PictureList list;
  ::testing::internal::CaptureStderr();
  // A missing file returns -1 and prints exactly one stderr line. The path is shown with forward
  // slashes, followed by the OS error text and number.
  EXPECT_EQ(load_picture_into(list, "dir\\missing.png", std::nullopt), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "image_load failed (dir/missing.png): No such file or directory (os error 2)\n");
  testing::write_text("junk.png", "not a picture");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(load_picture_into(list, "junk.png", std::nullopt), -1);
  std::string line = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(line.rfind("image_load failed (junk.png): ", 0), 0u) << line;
  EXPECT_EQ(line.back(), '\n');
  // The retry folder is tried after the working directory.
  std::filesystem::create_directory("mod");
  ASSERT_TRUE(save_picture(*make_picture(1, 1), "mod/p.png"));
  // "p.png" is absent from the working directory, so the load falls back to the "mod" folder given
  // as the retry folder.
  EXPECT_EQ(load_picture_into(list, "p.png", std::string("mod")), 0);
  EXPECT_EQ(list.size(), 1u);
}

}  // namespace
}  // namespace kest::gfx
