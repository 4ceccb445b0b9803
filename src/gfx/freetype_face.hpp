// One font face parsed by FreeType from bytes that the caller keeps alive:
// the metrics, weight axis, character map, advances and outlines that the
// vector font reads, all in unscaled font units.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "gfx/glyph_outline_builder.hpp"

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace kest::gfx {

class FreeTypeFace {
 public:
  // Face 0 of the bytes, or none when FreeType refuses them.
  static std::optional<FreeTypeFace> open(std::span<const std::uint8_t> bytes);

  std::uint16_t units_per_em() const;
  std::int16_t ascender() const;
  std::int16_t descender() const;
  // Sets the "wght" axis (clamped to its range); a face without it is left alone.
  void set_weight(float weight);
  // 0 when the character maps do not map the code point.
  std::uint32_t glyph_index(char32_t code_point) const;
  // The advance in font units for the current weight, or none.
  std::optional<std::uint16_t> advance(std::uint32_t glyph) const;
  // Runs the glyph's outline through the builder (font units, y up).
  void outline(std::uint32_t glyph, GlyphOutlineBuilder& builder) const;

 private:
  struct LibraryClose {
    void operator()(FT_LibraryRec_* lib) const;
  };
  struct FaceClose {
    void operator()(FT_FaceRec_* face) const;
  };
  // The face is declared last so that it is closed before its library.
  std::unique_ptr<FT_LibraryRec_, LibraryClose> library_;
  std::unique_ptr<FT_FaceRec_, FaceClose> face_;
};

}  // namespace kest::gfx
