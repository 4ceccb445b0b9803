/*
 * Loads a font file and turns its glyphs into polylines. `load_font` reads and checks the file and
 * reads its metrics from a temporary face. It then keeps only the bytes, and `build_glyph` reopens
 * a face from them the first time a glyph is missing from both the map and its cache file.
 * `load_glyph` looks in the in-memory map, then the glyph cache file, then the font, writing the
 * file after building. `glyph_outline` keeps a most-recently-used list of tolerance generations,
 * each a map of flattened outlines, and bounds both the number of generations and the total number
 * of outlines.
 */
#include "gfx/vector_font.hpp"

#include <cmath>

#include "gfx/font_file.hpp"
#include "gfx/glyph_cache.hpp"
#include "gfx/numeric.hpp"

namespace kest::gfx {

// The tolerance is scaled to an integer so that nearby float tolerances whose scaled values
// truncate alike share one cache generation instead of each making its own.
std::uint32_t tolerance_key(float tolerance) {
  float t = tolerance > 0.00001f ? tolerance : 0.00001f;  // NaN fails the test
  return to_u32(static_cast<double>(t * 100000.0f));
}

namespace {

// Deep enough for any real glyph (tolerance 0.00001 em needs about nine
// levels); shallow enough that a hostile outline cannot explode.
constexpr int kMaxFlattenDepth = 12;

Point2 mid(Point2 a, Point2 b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

// Emits only end points: p2 is pushed once the curve piece is flat enough, so the caller's start
// point is never repeated. The first half is handled by recursion and the second by looping, so
// points come out in curve order.
void quad_rec(Point2 p0, Point2 c, Point2 p2, float t, Contour& out, int depth) {
  for (;;) {
    float dx = p2.x - p0.x, dy = p2.y - p0.y;
    float l2 = dx * dx + dy * dy;
    // A near-zero chord has no usable direction for the distance test, and the depth cap ends
    // subdivision on pathological input; either way the piece is taken as a straight line to p2.
    if (l2 < 1e-12f || depth >= kMaxFlattenDepth) break;
    float cross = (c.x - p0.x) * dy - dx * (c.y - p0.y);
    // cross is |chord| times the distance of c from the chord, so comparing squares tests distance
    // <= t without a square root.
    if (t * t * l2 >= cross * cross) break;
    // Splits the curve at its middle (de Casteljau): q0 and q1 are the new control points and m is
    // the point on the curve.
    Point2 q0 = mid(p0, c), q1 = mid(c, p2), m = mid(q0, q1);
    // depth is raised before both halves, so the second half, handled by the loop, is also counted
    // against the cap.
    ++depth;
    quad_rec(p0, q0, m, t, out, depth);
    p0 = m;
    c = q1;
  }
  out.push_back(p2);
}

void cubic_rec(Point2 p0, Point2 c1, Point2 c2, Point2 p3, float t, Contour& out, int depth) {
  for (;;) {
    float dx = p3.x - p0.x, dy = p3.y - p0.y;
    float l2 = dx * dx + dy * dy;
    if (l2 < 1e-12f || depth >= kMaxFlattenDepth) break;
    // Each term is |chord| times one control point's distance from the chord; the sum is compared
    // against t * |chord| below.
    float e1 = std::fabs((c1.x - p0.x) * dy - dx * (c1.y - p0.y));
    float e2 = std::fabs((c2.x - p0.x) * dy - dx * (c2.y - p0.y));
    float e = e1 + e2;
    if (t * t * l2 >= e * e) break;
    Point2 a = mid(p0, c1), b = mid(c1, c2), c = mid(c2, p3);
    Point2 ab = mid(a, b), bc = mid(b, c), m = mid(ab, bc);
    ++depth;
    cubic_rec(p0, a, ab, m, t, out, depth);
    p0 = m;
    c1 = bc;
    c2 = c;
  }
  out.push_back(p3);
}

}  // namespace

void flatten_quad(Point2 p0, Point2 c, Point2 p2, float t, Contour& out) {
  quad_rec(p0, c, p2, t, out, 0);
}

void flatten_cubic(Point2 p0, Point2 c1, Point2 c2, Point2 p3, float t, Contour& out) {
  cubic_rec(p0, c1, c2, p3, t, out, 0);
}

// Each contour starts at its start point, and every segment continues from the last point pushed.
// Line segments add p1; curves add their flattened points.
FlatOutline flatten_glyph(const GlyphRecord& record, float t) {
  FlatOutline flat;
  flat.advance = record.advance;
  flat.contours.reserve(record.contours.size());
  for (const GlyphContour& c : record.contours) {
    Contour points{c.start};
    for (const GlyphSegment& s : c.segments) {
      // The current pen position is the start of this segment; the flatten helpers do not push it
      // again.
      Point2 last = points.back();
      switch (s.kind) {
        case SegmentKind::Line:
          points.push_back(s.p1);
          break;
        case SegmentKind::Quad:
          flatten_quad(last, s.p1, s.p2, t, points);
          break;
        case SegmentKind::Cubic:
          flatten_cubic(last, s.p1, s.p2, s.p3, t, points);
          break;
      }
    }
    // Closes the polyline by repeating the start point; a contour with no segments stays a single
    // point.
    if (points.size() >= 2) points.push_back(c.start);
    flat.contours.push_back(std::move(points));
  }
  return flat;
}

VFont::VFont(VFont&&) noexcept = default;
VFont& VFont::operator=(VFont&&) noexcept = default;
VFont::~VFont() = default;

FontLoadResult load_font(const std::string& path, bool variable, float weight) {
  FileBytes file = read_file_bytes(path);
  // A read failure is returned as the error text unchanged.
  if (!file.error.empty()) return std::move(file.error);
  // A non-empty result names the kind of problem found, and that kind becomes the error.
  if (std::string kind = check_font_bytes(file.bytes); !kind.empty()) return kind;
  auto face = FreeTypeFace::open(file.bytes);
  if (!face) return std::string("MalformedFont");
  VFont font;
  font.units_per_em_ = static_cast<float>(face->units_per_em());
  font.ascender_ = static_cast<float>(face->ascender()) / font.units_per_em_;
  font.descender_ = static_cast<float>(face->descender()) / font.units_per_em_;
  // The face is only needed for metrics here; glyph building reopens one from data_ in
  // `build_glyph`.
  face.reset();
  font.data_ = std::move(file.bytes);
  font.name_ = font_name_from_path(path);
  font.cache_dir_ = font_cache_dir(font.name_, variable, weight);
  font.variable_ = variable;
  font.weight_ = weight;
  return font;
}

GlyphRecord VFont::build_glyph(char32_t code_point) {
  GlyphRecord record;  // empty, advance 0.5
  // face_tried_ makes the open happen at most once per font, so a file that fails to open is not
  // reparsed for every later glyph.
  if (!face_tried_) {
    face_tried_ = true;
    face_ = FreeTypeFace::open(data_);
    if (face_) {
      ++face_opens_;
      if (variable_) face_->set_weight(weight_);
    }
  }
  if (!face_) return record;
  std::uint32_t gid = face_->glyph_index(code_point);
  // Glyph index 0 means the font has no glyph for the code point, so the default empty record is
  // returned.
  if (gid == 0) return record;
  if (auto adv = face_->advance(gid)) record.advance = static_cast<float>(*adv) / units_per_em_;
  GlyphOutlineBuilder builder;
  face_->outline(gid, builder);
  record.contours = builder.finish();
  // Font units are divided by units per em so that every coordinate is in em units, like the
  // advance.
  for (GlyphContour& c : record.contours) {
    c.start.x /= units_per_em_;
    c.start.y /= units_per_em_;
    for (GlyphSegment& s : c.segments) {
      // All three points are scaled whatever the segment kind, so unused points are scaled too.
      for (Point2* p : {&s.p1, &s.p2, &s.p3}) {
        p->x /= units_per_em_;
        p->y /= units_per_em_;
      }
    }
    merge_collinear_lines(c);
  }
  return record;
}

void VFont::load_glyph(char32_t code_point) {
  if (glyphs_.contains(code_point)) return;
  std::string path = glyph_cache_path(cache_dir_, code_point);
  if (auto cached = load_glyph_cache_file(path)) {
    glyphs_.emplace(code_point, std::move(*cached));
    return;
  }
  GlyphRecord record = build_glyph(code_point);
  // The record is written even when empty, so a glyph the font lacks is also served from its file
  // next time without parsing the font.
  write_glyph_cache_file(cache_dir_, name_, code_point, record);
  glyphs_.emplace(code_point, std::move(record));
}

const GlyphRecord& VFont::glyph(char32_t code_point) {
  load_glyph(code_point);
  // load_glyph always leaves the code point in glyphs_, so at() finds it.
  return glyphs_.at(code_point);
}

std::size_t VFont::cached_outlines() const { return outline_count_; }

const FlatOutline& VFont::glyph_outline(char32_t code_point, float tolerance) {
  float t = tolerance > 0.00001f ? tolerance : 0.00001f;
  std::uint32_t key = tolerance_key(t);
  // The list holds at most a few generations, so a linear search by key is enough.
  auto gen = outlines_.begin();
  while (gen != outlines_.end() && gen->key != key) ++gen;
  if (gen == outlines_.end()) {
    outlines_.push_front(Generation{key, {}});
    gen = outlines_.begin();
  } else if (gen != outlines_.begin()) {
    // splice moves the node without copying, so the found generation becomes most recently used
    // and gen stays valid.
    outlines_.splice(outlines_.begin(), outlines_, gen);
    gen = outlines_.begin();
  }
  if (auto hit = gen->outlines.find(code_point); hit != gen->outlines.end()) return hit->second;

  // Make room: drop the least recently used tolerances first; a single
  // tolerance that outgrows the bound starts over.
  while (outlines_.size() > 1 &&
         (outlines_.size() > kMaxToleranceGenerations || outline_count_ >= kMaxCachedOutlines)) {
    // The back is never gen here: gen is at the front and the loop only runs while more than one
    // generation remains.
    outline_count_ -= outlines_.back().outlines.size();
    outlines_.pop_back();
  }
  // Only gen is left and it alone reached the bound, so its outlines are dropped and refilled from
  // empty.
  if (outline_count_ >= kMaxCachedOutlines) {
    outline_count_ -= gen->outlines.size();
    gen->outlines.clear();
  }
  FlatOutline flat = flatten_glyph(glyph(code_point), t);
  ++outline_count_;
  // References into an unordered_map survive rehashing, so the returned reference lasts until a
  // later call evicts or clears this generation.
  return gen->outlines.emplace(code_point, std::move(flat)).first->second;
}

}  // namespace kest::gfx
