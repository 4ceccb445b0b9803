/*
 * Creates RGBA pictures under a pixel-count bound, reads and writes single pixels, draws a picture
 * scaled into a canvas band, and keeps pictures in an append-only list addressed by index. Every
 * pixel access rechecks that rgba holds width x height x 4 bytes, so a Picture whose buffer is
 * shorter reads 0 and draws nothing instead of indexing past the end.
 */
#include "gfx/picture.hpp"

#include <algorithm>
#include <cmath>

#include "gfx/numeric.hpp"

namespace kest::gfx {

bool picture_size_allowed(std::uint64_t width, std::uint64_t height) {
  // Dividing instead of multiplying keeps the test exact for any 64-bit sizes: 16384 x 16384 =
  // 2^28 passes, while 16384 x 16385 fails because 16385 > 2^28 / 16384.
  return width > 0 && height > 0 && width <= kMaxPicturePixels &&
         height <= kMaxPicturePixels / width;
}

std::optional<Picture> make_picture(double width, double height) {
  // Sizes below 1, negatives and -inf included, become 1 before conversion; 0.3 gives 1.
  std::uint32_t w = to_u32(std::max(width, 1.0));
  std::uint32_t h = to_u32(std::max(height, 1.0));
  if (std::isnan(width)) w = 1;  // std::max passes NaN through; it converts to 0
  if (std::isnan(height)) h = 1;
  if (!picture_size_allowed(w, h)) return std::nullopt;
  Picture p;
  p.width = w;
  p.height = h;
  // Both sides passed the bound, so this is at most 2^30 bytes.
  p.rgba.assign(std::size_t{w} * h * 4, 0);
  return p;
}

namespace {

// Refuses every pixel when rgba is shorter than its stated size, so offset() is only used where it
// stays inside the vector.
bool inside(const Picture& p, std::int64_t x, std::int64_t y) {
  return x >= 0 && y >= 0 && x < std::int64_t{p.width} && y < std::int64_t{p.height} &&
         p.rgba.size() >= std::size_t{p.width} * p.height * 4;
}

// Row-major, 4 bytes per pixel: (x 2, y 1) in a 3-wide picture gives (1 * 3 + 2) * 4 = 20.
std::size_t offset(const Picture& p, std::int64_t x, std::int64_t y) {
  return (static_cast<std::size_t>(y) * p.width + static_cast<std::size_t>(x)) * 4;
}

}  // namespace

std::uint8_t picture_channel(const Picture& picture, std::int64_t x, std::int64_t y,
                             Channel channel) {
  if (!inside(picture, x, y)) return 0;
  return picture.rgba[offset(picture, x, y) + static_cast<std::size_t>(channel)];
}

void set_picture_pixel(Picture& picture, std::int64_t x, std::int64_t y, double r, double g,
                       double b, double a) {
  if (!inside(picture, x, y)) return;
  std::uint8_t* px = &picture.rgba[offset(picture, x, y)];
  px[0] = static_cast<std::uint8_t>(to_channel(r));
  px[1] = static_cast<std::uint8_t>(to_channel(g));
  px[2] = static_cast<std::uint8_t>(to_channel(b));
  px[3] = static_cast<std::uint8_t>(to_channel(a));
}

void draw_picture(const Canvas& canvas, const Picture& picture, std::int32_t x, std::int32_t y,
                  std::int32_t w, std::int32_t h) {
  if (w <= 0 || h <= 0 || picture.width == 0 || picture.height == 0 || canvas.empty()) return;
  if (picture.rgba.size() < std::size_t{picture.width} * picture.height * 4) return;
  // 64-bit arithmetic gives the 32-bit results wherever those do not overflow,
  // and only the rows and columns that land in the canvas are visited.
  const std::int64_t pw = picture.width, ph = picture.height;
  // j and i are offsets from (x, y), limited so that y + j stays in the band's rows and x + i in
  // 0..width.
  const std::int64_t j0 = std::max<std::int64_t>(0, std::int64_t{canvas.row_begin} - y);
  const std::int64_t j1 = std::min<std::int64_t>(h, std::int64_t{canvas.row_end} - y);
  const std::int64_t i0 = std::max<std::int64_t>(0, -std::int64_t{x});
  const std::int64_t i1 = std::min<std::int64_t>(w, std::int64_t{canvas.width} - x);
  for (std::int64_t j = j0; j < j1; ++j) {
    // Nearest source row: a 4-row picture drawn 10 high maps j 7 to 4 * 7 / 10 = 2.
    std::int64_t sy = std::clamp<std::int64_t>(ph * j / h, 0, ph - 1);
    auto dy = static_cast<int>(y + j);
    for (std::int64_t i = i0; i < i1; ++i) {
      std::int64_t sx = std::clamp<std::int64_t>(pw * i / w, 0, pw - 1);
      const std::uint8_t* s = &picture.rgba[static_cast<std::size_t>((sy * pw + sx) * 4)];
      std::uint32_t a = s[3];
      if (a == 0) continue;
      std::uint32_t& d = canvas.at(static_cast<int>(x + i), dy);
      // An opaque source replaces the word, clearing any bits above the low 24.
      if (a == 255) {
        d = (std::uint32_t{s[0]} << 16) | (std::uint32_t{s[1]} << 8) | s[2];
        continue;
      }
      // Integer blend per channel: dst 200, src 100, a 128 gives (200 * 127 + 100 * 128) / 255 =
      // 149.
      std::uint32_t out = 0;
      for (int c = 0; c < 3; ++c) {
        int shift = 16 - 8 * c;
        std::uint32_t dc = (d >> shift) & 0xFF;
        out |= ((dc * (255 - a) + std::uint32_t{s[c]} * a) / 255) << shift;
      }
      d = out;
    }
  }
}

Picture* PictureList::find(double handle) {
  // Pointers stay valid only until the next add, since push_back may reallocate.
  std::int64_t i = to_i64(handle);
  if (i < 0 || static_cast<std::uint64_t>(i) >= pictures_.size()) return nullptr;
  return &pictures_[static_cast<std::size_t>(i)];
}

std::size_t PictureList::add(Picture picture) {
  pictures_.push_back(std::move(picture));
  return pictures_.size() - 1;
}

}  // namespace kest::gfx
