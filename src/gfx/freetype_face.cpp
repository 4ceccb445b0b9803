/*
 * Wraps one FreeType library and face pair read from memory. open creates both, and set_weight
 * moves the variation weight axis. The metric, character-map, advance and outline calls then read
 * the face in unscaled font units. outline passes each contour segment to a GlyphOutlineBuilder
 * through FreeType's decompose callbacks.
 */
#include "gfx/freetype_face.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H

#include <vector>

namespace kest::gfx {

void FreeTypeFace::LibraryClose::operator()(FT_LibraryRec_* lib) const { FT_Done_FreeType(lib); }
void FreeTypeFace::FaceClose::operator()(FT_FaceRec_* face) const { FT_Done_Face(face); }

std::optional<FreeTypeFace> FreeTypeFace::open(std::span<const std::uint8_t> bytes) {
  FT_Library lib = nullptr;
  // Each face gets its own library instance; on any later failure, the unique_ptr members release
  // whatever was made so far.
  if (FT_Init_FreeType(&lib) != 0) return std::nullopt;
  FreeTypeFace f;
  f.library_.reset(lib);
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) != 0) {
    return std::nullopt;
  }
  f.face_.reset(face);
  // A face reporting zero units per em is refused, in the same way as one FreeType could not open.
  if (face->units_per_EM == 0) return std::nullopt;
  return f;
}

std::uint16_t FreeTypeFace::units_per_em() const { return face_->units_per_EM; }
std::int16_t FreeTypeFace::ascender() const { return face_->ascender; }
std::int16_t FreeTypeFace::descender() const { return face_->descender; }

void FreeTypeFace::set_weight(float weight) {
  FT_MM_Var* mm = nullptr;
  if (!FT_HAS_MULTIPLE_MASTERS(face_.get()) || FT_Get_MM_Var(face_.get(), &mm) != 0) return;
  // Every axis starts at its default, so only the weight moves away from it.
  std::vector<FT_Fixed> coords(mm->num_axis);
  bool found = false;
  for (FT_UInt i = 0; i < mm->num_axis; ++i) {
    const FT_Var_Axis& axis = mm->axis[i];
    coords[i] = axis.def;
    if (axis.tag == FT_MAKE_TAG('w', 'g', 'h', 't')) {
      // Axis values are 16.16 fixed point: with a range of 100..900, a weight of 1000 clamps to
      // 900 and is stored as 900 × 65536.
      double lo = axis.minimum / 65536.0, hi = axis.maximum / 65536.0;
      double w = weight < lo ? lo : (weight > hi ? hi : static_cast<double>(weight));
      // A NaN weight fails both comparisons and survives the clamp, so it falls back to the axis
      // default here.
      if (w != w) w = axis.def / 65536.0;
      coords[i] = static_cast<FT_Fixed>(w * 65536.0);
      found = true;
    }
  }
  if (found) {
    FT_Set_Var_Design_Coordinates(face_.get(), mm->num_axis, coords.data());
  }
  FT_Done_MM_Var(library_.get(), mm);
}

std::uint32_t FreeTypeFace::glyph_index(char32_t code_point) const {
  return FT_Get_Char_Index(face_.get(), code_point);
}

namespace {
constexpr FT_Int32 kUnscaled = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;
}

std::optional<std::uint16_t> FreeTypeFace::advance(std::uint32_t glyph) const {
  FT_Fixed adv = 0;
  // Unscaled loading gives the advance in font units; a negative value or one above 65535 cannot
  // be held and yields none.
  if (FT_Get_Advance(face_.get(), glyph, kUnscaled, &adv) != 0 || adv < 0 || adv > 0xFFFF) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(adv);
}

namespace {

GlyphOutlineBuilder& to_builder(void* user) { return *static_cast<GlyphOutlineBuilder*>(user); }
float fx(FT_Pos v) { return static_cast<float>(v); }

int on_move(const FT_Vector* to, void* user) {
  to_builder(user).move_to(fx(to->x), fx(to->y));
  return 0;
}
int on_line(const FT_Vector* to, void* user) {
  to_builder(user).line_to(fx(to->x), fx(to->y));
  return 0;
}
int on_conic(const FT_Vector* c, const FT_Vector* to, void* user) {
  to_builder(user).quad_to(fx(c->x), fx(c->y), fx(to->x), fx(to->y));
  return 0;
}
int on_cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  to_builder(user).curve_to(fx(c1->x), fx(c1->y), fx(c2->x), fx(c2->y), fx(to->x), fx(to->y));
  return 0;
}

}  // namespace

void FreeTypeFace::outline(std::uint32_t glyph, GlyphOutlineBuilder& builder) const {
  // Loading replaces the face's glyph slot, which is why the outline is read from face_->glyph
  // right after.
  if (FT_Load_Glyph(face_.get(), glyph, kUnscaled) != 0) return;
  FT_GlyphSlot slot = face_->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return;
  FT_Outline_Funcs funcs{};
  funcs.move_to = on_move;
  funcs.line_to = on_line;
  funcs.conic_to = on_conic;
  funcs.cubic_to = on_cubic;
  // A zero shift and delta pass FreeType's coordinates through unchanged.
  funcs.shift = 0;
  funcs.delta = 0;
  FT_Outline_Decompose(&slot->outline, &funcs, &builder);
}

}  // namespace kest::gfx
