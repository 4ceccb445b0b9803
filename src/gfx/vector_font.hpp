// A loaded vector font: the file's bytes, its name and glyph cache folder,
// its metrics, the glyphs loaded so far (from the glyph cache files or the
// font) and a bounded cache of glyphs flattened to polylines.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "gfx/contours.hpp"
#include "gfx/freetype_face.hpp"
#include "gfx/glyph_outline_builder.hpp"

namespace kest::gfx {

// A glyph flattened for one tolerance: each polyline of two or more points
// repeats its first point at the end; a contour without segments gives a
// one-point polyline.
using FlatOutline = GlyphOutline;

// Cache key of a tolerance: max(t, 0.00001) * 100000 truncated (NaN as 0.00001).
std::uint32_t tolerance_key(float tolerance);

// Adaptive midpoint subdivision until the control points lie within t of the
// chord; appends the end points after p0 (p0 itself excluded). Subdivision
// stops at a fixed depth, so no input makes it run away.
void flatten_quad(Point2 p0, Point2 c, Point2 p2, float t, Contour& out);
void flatten_cubic(Point2 p0, Point2 c1, Point2 c2, Point2 p3, float t, Contour& out);
FlatOutline flatten_glyph(const GlyphRecord& record, float t);

class VFont;
// The loaded font, or the error text ("{path}: {os error}" or a parse failure kind).
using FontLoadResult = std::variant<VFont, std::string>;
// Reads, checks and measures a font file; nothing is written to disk here.
FontLoadResult load_font(const std::string& path, bool variable, float weight);

class VFont final : public OutlineFont {
 public:
  VFont(VFont&&) noexcept;
  VFont& operator=(VFont&&) noexcept;
  ~VFont() override;

  const std::string& name() const { return name_; }
  const std::string& cache_dir() const { return cache_dir_; }
  bool variable() const { return variable_; }
  float weight() const { return weight_; }
  float units_per_em() const { return units_per_em_; }
  float ascender() const { return ascender_; }    // em units
  float descender() const { return descender_; }  // em units
  float ascent_em() const override { return ascender_; }

  // Makes sure the glyph map holds the code point: from the map, the glyph
  // cache file, or the font (then the file is written). Never fails: a glyph
  // the font lacks is an empty record with advance 0.5.
  void load_glyph(char32_t code_point);
  const GlyphRecord& glyph(char32_t code_point);
  const std::unordered_map<char32_t, GlyphRecord>& glyphs() const { return glyphs_; }

  // The glyph flattened to within `tolerance` em. The reference stays valid
  // until the next call on this font.
  const FlatOutline& glyph_outline(char32_t code_point, float tolerance) override;

  // How often the font file was parsed for glyphs (0 while every glyph came
  // from the glyph cache files), and the flattened outlines held right now.
  int face_opens() const { return face_opens_; }
  std::size_t cached_outlines() const;

  // Outlines are kept for at most this many tolerances (least recently used
  // dropped first) and this many glyphs in all, so text drawn at an animated
  // size does not grow memory frame after frame.
  static constexpr std::size_t kMaxToleranceGenerations = 16;
  static constexpr std::size_t kMaxCachedOutlines = 32768;

 private:
  friend FontLoadResult load_font(const std::string& path, bool variable, float weight);
  VFont() = default;
  GlyphRecord build_glyph(char32_t code_point);

  struct Generation {
    std::uint32_t key = 0;
    std::unordered_map<char32_t, FlatOutline> outlines;
  };

  std::vector<std::uint8_t> data_;
  std::string name_;
  std::string cache_dir_;
  bool variable_ = false;
  float weight_ = 0;
  std::unordered_map<char32_t, GlyphRecord> glyphs_;
  std::list<Generation> outlines_;  // most recently used first
  std::size_t outline_count_ = 0;
  float units_per_em_ = 0;
  float ascender_ = 0;
  float descender_ = 0;
  // Parsed on the first glyph that misses both the map and its file, then kept.
  std::optional<FreeTypeFace> face_;
  bool face_tried_ = false;
  int face_opens_ = 0;
};

}  // namespace kest::gfx
