/*
 * Draws text from a vector font, either onto a 2-D canvas or as 3-D line segments for a draw list.
 * stroke_text and fill_text take outlines already placed at (x, y, size) and draw their edges or
 * fill their contours. text_3d_segments lays glyph outlines along a pen in the plane spanned by
 * the right and up vectors, optionally adding hatch lines. push_text_3d takes that segment list,
 * clips it against the near plane, projects it and adds the lines to a DrawList.
 */
#include "gfx/text_draw.hpp"

#include <algorithm>
#include <cmath>

#include "gfx/contours.hpp"
#include "gfx/lines.hpp"
#include "gfx/text_metrics.hpp"

namespace kest::gfx {

void stroke_text(const Canvas& canvas, VFont& font, std::string_view text, float x, float y,
                 float size, Rgb colour, bool antialias, bool additive) {
  // This test also rejects a NaN size.
  if (!(size > 0)) return;
  for (const Contour& c : flatten_text_outline(font, text, x, y, size)) {
    // Each contour is drawn as a polyline joining its consecutive points.
    for (std::size_t i = 1; i < c.size(); ++i) {
      if (antialias) {
        draw_line_aa(canvas, colour, additive, c[i - 1].x, c[i - 1].y, c[i].x, c[i].y);
      } else {
        raster_line_2d(canvas, colour, c[i - 1].x, c[i - 1].y, c[i].x, c[i].y);
      }
    }
  }
}

void fill_text(const Canvas& canvas, VFont& font, std::string_view text, float x, float y,
               float size, Rgb colour, bool antialias, bool additive) {
  if (!(size > 0)) return;
  for (const auto& glyph : build_text_outline(font, text, x, y, size)) {
    if (glyph.empty()) continue;
    if (antialias) {
      fill_contours(canvas, colour, additive, glyph);
    } else {
      fill_text_contours(canvas, colour, additive, glyph);
    }
  }
}

namespace {

Point3 place(Point3 o, Point3 r, Point3 u, float gx, float gy) {
  // Computes o + gx * r + gy * u, turning glyph coordinates into a point in the text's plane.
  return {o.x + gx * r.x + gy * u.x, o.y + gx * r.y + gy * u.y, o.z + gx * r.z + gy * u.z};
}

void hatch_glyph(const FlatOutline& flat, std::int32_t n,
                 std::vector<std::pair<Point2, Point2>>& out) {
  bool any = false;
  float ymin = 0, ymax = 0;
  for (const Contour& c : flat.contours) {
    for (Point2 p : c) {
      if (!any) ymin = ymax = p.y, any = true;
      ymin = std::min(ymin, p.y);
      ymax = std::max(ymax, p.y);
    }
  }
  if (!any || !(ymax > ymin)) return;
  std::vector<float> xs;
  for (std::int32_t k = 0; k < n; ++k) {
    // The n lines sit at the centres of n equal bands: n = 2 over 0..1 gives y = 0.25 and 0.75.
    float y = ymin + (static_cast<float>(k) + 0.5f) * (ymax - ymin) / static_cast<float>(n);
    xs.clear();
    for (const Contour& c : flat.contours) {
      if (c.size() < 2) continue;
      for (std::size_t i = 0; i < c.size(); ++i) {
        Point2 p0 = c[i], p1 = c[(i + 1) % c.size()];
        // The wrap-around edge is skipped when the contour already ends on its first point.
        if (i + 1 == c.size() && std::fabs(p1.x - p0.x) < 1e-6f && std::fabs(p1.y - p0.y) < 1e-6f) {
          continue;
        }
        // Half-open test: a vertex shared by two edges is counted once, and horizontal edges never
        // reach the division.
        if ((p0.y <= y && y < p1.y) || (p1.y <= y && y < p0.y)) {
          xs.push_back(p0.x + (y - p0.y) / (p1.y - p0.y) * (p1.x - p0.x));
        }
      }
    }
    if (xs.size() < 2) continue;
    std::sort(xs.begin(), xs.end());
    // After sorting, the crossings pair up as entries and exits, giving the inside spans by the
    // even-odd rule.
    for (std::size_t i = 0; i + 1 < xs.size(); i += 2) out.push_back({{xs[i], y}, {xs[i + 1], y}});
  }
}

}  // namespace

std::vector<Segment3> text_3d_segments(VFont& font, std::string_view text, Point3 origin,
                                       Point3 right, Point3 up, float size, std::int32_t hatch) {
  std::vector<Segment3> out;
  if (!(size > 0)) return out;
  float a = font.ascender();
  float pen = 0;
  std::vector<std::pair<Point2, Point2>> flat_segments;
  for (std::size_t i = 0; i < text.size();) {
    // next_text_code_point moves i past the decoded character.
    const FlatOutline& flat = font.glyph_outline(next_text_code_point(text, i), 0.01f);
    flat_segments.clear();
    for (const Contour& c : flat.contours) {
      for (std::size_t k = 1; k < c.size(); ++k) flat_segments.push_back({c[k - 1], c[k]});
    }
    if (hatch > 0) hatch_glyph(flat, hatch, flat_segments);
    for (auto [p, q] : flat_segments) {
      // Glyph y is measured from the ascender, so origin marks the text's top line; both axes are
      // scaled by size.
      out.push_back({place(origin, right, up, (p.x + pen) * size, (p.y - a) * size),
                     place(origin, right, up, (q.x + pen) * size, (q.y - a) * size)});
    }
    // The pen advances in unscaled glyph units and is scaled together with the points when they
    // are placed.
    pen += flat.advance;
  }
  return out;
}

namespace {

float view_depth(const Camera& cam, Point3 p) {
  float dx = p.x - cam.target_x, dy = p.y - cam.target_y, dz = p.z - cam.target_z;
  // Depth along the view direction from yaw and pitch; it is linear in p, so clipping can
  // interpolate between endpoints.
  float q = dz * cam.cos_yaw + dx * cam.sin_yaw;
  return q * cam.cos_pitch + dy * cam.sin_pitch;
}

Point3 lerp(Point3 a, Point3 b, float t) {
  return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
}

}  // namespace

void push_text_3d(DrawList& list, const Camera& camera, Rgb colour,
                  const std::vector<Segment3>& segments) {
  float near = kNearPlane - camera.distance;
  for (Segment3 s : segments) {
    float da = view_depth(camera, s.a), db = view_depth(camera, s.b);
    // Segments lying wholly at or before the near threshold are dropped.
    if (da <= near && db <= near) continue;
    if (da <= near) {
      // Here da <= near < db, so t lies in 0..1 and the denominator is nonzero; e.g. da = -1, db =
      // 3, near = 0 gives t = 0.25.
      s.a = lerp(s.a, s.b, (near - da) / (db - da));
    } else if (db <= near) {
      s.b = lerp(s.a, s.b, (near - da) / (db - da));
    }
    Camera::Projected pa = camera.project_point(s.a.x, s.a.y, s.a.z);
    Camera::Projected pb = camera.project_point(s.b.x, s.b.y, s.b.z);
    // The line carries the mean of its endpoint depths.
    list.push_line(colour, (pa.depth + pb.depth) / 2, pa.x, pa.y, pb.x, pb.y);
  }
}

}  // namespace kest::gfx
