// RGBA pictures of the image builtins: creation with a size bound, pixel
// access by script coordinates, and scaled drawing into the frame.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "gfx/canvas.hpp"

namespace kest::gfx {

// width x height pixels, four bytes each (red, green, blue, alpha), row-major.
struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// Pictures larger than this many pixels (1 GiB of RGBA) are refused rather
// than allocated; their size is computed in 64 bits.
inline constexpr std::uint64_t kMaxPicturePixels = std::uint64_t{1} << 28;
bool picture_size_allowed(std::uint64_t width, std::uint64_t height);

// `image_new`: each size raised to at least 1 and saturated to 32 bits, all
// bytes 0 (transparent black); none when the picture would be too large.
std::optional<Picture> make_picture(double width, double height);

enum class Channel { Red = 0, Green = 1, Blue = 2, Alpha = 3 };
// The channel's byte at (x, y), or 0 outside the picture.
std::uint8_t picture_channel(const Picture& picture, std::int64_t x, std::int64_t y,
                             Channel channel);
// Stores the four channels (each limited to 0..255 and truncated, NaN 0) when
// (x, y) lies inside; otherwise nothing happens.
void set_picture_pixel(Picture& picture, std::int64_t x, std::int64_t y, double r, double g,
                       double b, double a);

// `image_draw`: the picture scaled (nearest neighbour) to w x h with its
// top-left at (x, y). Alpha 0 keeps the pixel, 255 replaces it, otherwise
// each channel is (dst (255 - a) + src a) / 255; results hold 24 bits only.
// Nothing when w or h <= 0 or the picture is empty.
void draw_picture(const Canvas& canvas, const Picture& picture, std::int32_t x, std::int32_t y,
                  std::int32_t w, std::int32_t h);

// The list of pictures of a run; pictures are only appended.
class PictureList {
 public:
  // The picture a handle names (truncated, NaN 0), or none.
  Picture* find(double handle);
  std::size_t size() const { return pictures_.size(); }
  std::size_t add(Picture picture);

 private:
  std::vector<Picture> pictures_;
};

}  // namespace kest::gfx
