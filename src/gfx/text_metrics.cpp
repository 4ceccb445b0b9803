/*
 * Decodes UTF-8 text code point by code point and builds on that walk: text_width sums the glyph
 * advance of each decoded code point and scales the sum by size. glyph_outline_numbers flattens
 * only the first code point's glyph (a space for empty text) and copies its polylines out as flat
 * x, y numbers.
 */
#include "gfx/text_metrics.hpp"

#include "gfx/font_registry.hpp"

namespace kest::gfx {

char32_t next_text_code_point(std::string_view text, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char b0 = byte(i);
  std::size_t len = 0;
  char32_t cp = 0, min = 0;
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  // The lead byte fixes the sequence length, its payload bits and the smallest value that length
  // may encode, so an overlong form such as C0 80 decodes to 0, falls below 0x80 and is rejected.
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  }
  // len stays 0 for a stray continuation byte or a lead byte from F8 up; a sequence cut short by
  // the end of the text fails here too.
  bool ok = len != 0 && i + len <= text.size();
  for (std::size_t k = 1; ok && k < len; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) ok = false;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  // Only one byte is consumed on failure, so the bytes after it are read again as possible lead
  // bytes.
  if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += len;
  return cp;
}

char32_t first_code_point_or_space(std::string_view text) {
  std::size_t i = 0;
  return text.empty() ? U' ' : next_text_code_point(text, i);
}

float glyph_advance(VFont& font, char32_t code_point) { return font.glyph(code_point).advance; }

float text_width(VFont& font, std::string_view text, float size) {
  float sum = -0.0f;
  for (std::size_t i = 0; i < text.size();)
    sum += glyph_advance(font, next_text_code_point(text, i));
  return size * sum;
}

float outline_tolerance(const double* given) {
  if (given == nullptr) return 0.01f;
  float t = narrow_to_f32(*given);
  return t >= 0.0001f ? t : 0.0001f;
}

std::vector<std::vector<double>> glyph_outline_numbers(VFont& font, std::string_view text,
                                                       float tolerance) {
  const FlatOutline& flat = font.glyph_outline(first_code_point_or_space(text), tolerance);
  std::vector<std::vector<double>> out;
  out.reserve(flat.contours.size());
  for (const Contour& c : flat.contours) {
    std::vector<double> numbers;
    numbers.reserve(c.size() * 2);
    for (Point2 p : c) {
      numbers.push_back(p.x);
      numbers.push_back(p.y);
    }
    out.push_back(std::move(numbers));
  }
  return out;
}

}  // namespace kest::gfx
