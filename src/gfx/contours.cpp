#include "gfx/contours.hpp"

#include <algorithm>
#include <cmath>

#include "gfx/blend.hpp"
#include "gfx/numeric.hpp"

namespace kest::gfx {

namespace {

struct Edge {
  float y_top, y_bottom, x_top, dxdy;
  int direction;  // +1 running down, -1 running up
};

struct Crossing {
  float x;
  int direction;
};

// The edge table of the contours with the bounding box of every usable pair.
struct EdgeTable {
  std::vector<Edge> edges;
  float min_x = 0, max_x = 0, min_y = 0, max_y = 0;
  bool any_point = false;
};

EdgeTable build_edges(const std::vector<Contour>& contours) {
  EdgeTable t;
  for (const Contour& c : contours) {
    for (std::size_t i = 0; i + 1 < c.size(); ++i) {
      Point2 a = c[i], b = c[i + 1];
      if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) ||
          !std::isfinite(b.y)) {
        continue;
      }
      if (!t.any_point) {
        t.min_x = t.max_x = a.x;
        t.min_y = t.max_y = a.y;
        t.any_point = true;
      }
      t.min_x = std::min({t.min_x, a.x, b.x});
      t.max_x = std::max({t.max_x, a.x, b.x});
      t.min_y = std::min({t.min_y, a.y, b.y});
      t.max_y = std::max({t.max_y, a.y, b.y});
      if (std::fabs(static_cast<double>(a.y) - b.y) < 1e-9) continue;
      bool down = a.y < b.y;
      Point2 top = down ? a : b, bottom = down ? b : a;
      t.edges.push_back(
          {top.y, bottom.y, top.x, (bottom.x - top.x) / (bottom.y - top.y), down ? 1 : -1});
    }
  }
  return t;
}

// The crossings of one sample line, sorted by x.
void collect_crossings(const std::vector<Edge>& edges, float sy, std::vector<Crossing>& out) {
  out.clear();
  for (const Edge& e : edges) {
    if (e.y_top <= sy && sy < e.y_bottom) {
      float x = e.x_top + (sy - e.y_top) * e.dxdy;
      // Only a near-horizontal edge of extreme slope gives NaN (inf x 0).
      if (!std::isnan(x)) out.push_back({x, e.direction});
    }
  }
  auto by_x = [](const Crossing& a, const Crossing& b) { return a.x < b.x; };
  if (out.size() <= 20) {
    for (std::size_t i = 1; i < out.size(); ++i) {
      Crossing c = out[i];
      std::size_t j = i;
      while (j > 0 && out[j - 1].x > c.x) {
        out[j] = out[j - 1];
        --j;
      }
      out[j] = c;
    }
  } else {
    std::stable_sort(out.begin(), out.end(), by_x);
  }
}

// The edges that can cross the sample lines of the current row, kept as the
// rows go down: edges enter when their top is above the row's bottom and
// leave when their bottom is at or above the row's top. The order of edges
// does not matter: crossings are sorted by x, and crossings of equal x only
// bound empty spans.
class ActiveEdges {
 public:
  explicit ActiveEdges(std::vector<Edge> edges) : edges_(std::move(edges)) {
    std::sort(edges_.begin(), edges_.end(),
              [](const Edge& a, const Edge& b) { return a.y_top < b.y_top; });
  }
  const std::vector<Edge>& row(int y) {
    auto top = static_cast<float>(y), bottom = static_cast<float>(y) + 1.0f;
    if (std::erase_if(active_, [top](const Edge& e) { return !(e.y_bottom > top); }) > 0) {
      ++changes_;
    }
    while (next_ < edges_.size() && edges_[next_].y_top < bottom) {
      if (edges_[next_].y_bottom > top) {
        active_.push_back(edges_[next_]);
        ++changes_;
      }
      ++next_;
    }
    return active_;
  }
  // Counts the changes of the active set: rows with the same count have the
  // same active edges in the same order.
  std::size_t changes() const { return changes_; }

 private:
  std::vector<Edge> edges_;
  std::vector<Edge> active_;
  std::size_t next_ = 0;
  std::size_t changes_ = 0;
};

// Calls span(x_start, x_end) for every inside span under non-zero winding.
template <typename Span>
void winding_spans(const std::vector<Crossing>& crossings, Span span) {
  int winding = 0;
  for (std::size_t m = 0; m + 1 < crossings.size(); ++m) {
    winding += crossings[m].direction;
    if (winding != 0) span(crossings[m].x, crossings[m + 1].x);
  }
}

struct RowRange {
  int first = 0, end = 0;
};

// Rows of the table's box within the canvas band.
RowRange table_rows(const EdgeTable& t, const Canvas& canvas) {
  RowRange r;
  r.first = std::max(to_i32(std::floor(t.min_y)), canvas.row_begin);
  r.end = std::min(to_i32(std::ceil(t.max_y)), canvas.row_end);
  return r;
}

}  // namespace

namespace {

// One span of a sample line in coverage-row coordinates: [start, end) clamped
// to the row, with the cells of its two ends.
struct CellSpan {
  float start, end;
  int cs, ce;
};

// A run of cells [begin, end).
struct CellRun {
  int begin, end;
};

// The cells strictly between each span's end cells: each gets exactly 0.25
// from that sample line and nothing else from it (the spans of one line do
// not overlap).
void interior_runs(const std::vector<CellSpan>& spans, std::vector<CellRun>& out) {
  out.clear();
  for (const CellSpan& s : spans) {
    if (s.cs + 1 < s.ce) out.push_back({s.cs + 1, s.ce});
  }
}

// The intersection of two sorted lists of disjoint runs, into `out`.
void intersect_runs(const std::vector<CellRun>& a, const std::vector<CellRun>& b,
                    std::vector<CellRun>& out) {
  out.clear();
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    int lo = std::max(a[i].begin, b[j].begin), hi = std::min(a[i].end, b[j].end);
    if (lo < hi) out.push_back({lo, hi});
    if (a[i].end < b[j].end) {
      ++i;
    } else {
      ++j;
    }
  }
}

// Per row: the spans of the four sample lines, and the full cells, interior
// to a span on all four lines. A full cell's coverage would be 0.25 added four
// times, exactly 1, so it is written at once instead of accumulated; the
// others are accumulated as before, in the same order.
struct RowCoverage {
  std::vector<CellSpan> spans[4];
  std::vector<CellRun> full, scratch, lines;

  void find_full() {
    interior_runs(spans[0], full);
    for (int k = 1; k < 4 && !full.empty(); ++k) {
      interior_runs(spans[k], lines);
      intersect_runs(full, lines, scratch);
      std::swap(full, scratch);
    }
  }
};

}  // namespace

void fill_contours(const Canvas& canvas, Rgb colour, bool additive,
                   const std::vector<Contour>& contours) {
  if (canvas.empty()) return;
  EdgeTable t = build_edges(contours);
  if (t.edges.empty()) return;
  int col0 = std::max(to_i32(std::floor(t.min_x)), 0);
  int col1 = std::min(to_i32(std::ceil(t.max_x)), canvas.width);
  RowRange rows = table_rows(t, canvas);
  if (col0 >= col1 || rows.first >= rows.end) return;
  const int cells = col1 - col0;
  const auto fcells = static_cast<float>(cells);
  // Zero between rows: each row clears the cells it touched.
  std::vector<float> coverage(static_cast<std::size_t>(cells));
  float* cov = coverage.data();
  std::vector<Crossing> crossings;
  RowCoverage row;
  std::uint8_t mode = additive ? kBlendAdditive : kBlendNormal;
  ActiveEdges active(std::move(t.edges));
  // The coverage of the last uniform row, for the rows below it that have
  // the same vertical edges: their crossings, spans and coverage are the same.
  struct SavedRow {
    bool valid = false;
    std::size_t changes = 0;
    int lo = 0, hi = 0;
    std::vector<CellRun> full;
    std::vector<float> coverage;
  } saved;
  for (int y = rows.first; y < rows.end; ++y) {
    const std::vector<Edge>& row_edges = active.row(y);
    // When every edge of the row is vertical and spans all four sample lines,
    // the four lines cross the same x values: collect them once. The first
    // line's spans then stand for all four: the full cells are its interior
    // runs (the intersection of four equal lists), and the four lines add
    // their coverage in the same order from the one list.
    const float first_sy = static_cast<float>(y) + 0.125f, last_sy = static_cast<float>(y) + 0.875f;
    const bool uniform = std::all_of(row_edges.begin(), row_edges.end(), [&](const Edge& e) {
      return e.dxdy == 0.0f && e.y_top <= first_sy && last_sy < e.y_bottom;
    });
    if (!uniform) saved.valid = false;
    int lo = cells, hi = 0;
    if (uniform && saved.valid && saved.changes == active.changes()) {
      lo = saved.lo;
      hi = saved.hi;
      if (lo >= hi) continue;
      row.full = saved.full;
      std::copy(saved.coverage.begin(), saved.coverage.end(), cov + lo);
    } else {
      const int lines = uniform ? 1 : 4;
      for (int k = 0; k < lines; ++k) {
        std::vector<CellSpan>& spans = row.spans[k];
        spans.clear();
        float sy = static_cast<float>(y) + (static_cast<float>(k) + 0.5f) * 0.25f;
        collect_crossings(row_edges, sy, crossings);
        if (crossings.size() < 2) continue;
        winding_spans(crossings, [&](float xa, float xb) {
          float start = std::clamp(xa - static_cast<float>(col0), 0.0f, fcells);
          float end = std::clamp(xb - static_cast<float>(col0), 0.0f, fcells);
          if (!(end > start)) return;
          int cs = static_cast<int>(start), ce = static_cast<int>(end);
          spans.push_back({start, end, cs, ce});
          lo = std::min(lo, cs);
          hi = std::max(hi, std::min(ce + 1, cells));
        });
      }
      if (uniform) {
        saved.valid = true;
        saved.changes = active.changes();
        saved.lo = lo;
        saved.hi = hi;
      }
      if (lo >= hi) continue;
      if (uniform) {
        interior_runs(row.spans[0], row.full);
      } else {
        row.find_full();
      }
      for (int k = 0; k < 4; ++k) {
        for (const CellSpan& s : row.spans[uniform ? 0 : k]) {
          if (s.cs == s.ce) {
            cov[s.cs] += (s.end - s.start) * 0.25f;
            continue;
          }
          cov[s.cs] += (static_cast<float>(s.cs) + 1 - s.start) * 0.25f;
          int c = s.cs + 1;
          for (const CellRun& run : row.full) {
            if (run.end <= c) continue;
            if (run.begin >= s.ce) break;
            for (; c < run.begin; ++c) cov[c] += 0.25f;
            c = std::max(c, run.end);
          }
          for (; c < s.ce; ++c) cov[c] += 0.25f;
          if (s.ce < cells) cov[s.ce] += (s.end - static_cast<float>(s.ce)) * 0.25f;
        }
      }
      if (uniform) {
        saved.full = row.full;
        saved.coverage.assign(cov + lo, cov + hi);
      }
    }
    std::uint32_t* line = &canvas.at(0, y) + col0;
    with_blend_mode(mode, [&](auto m) {
      constexpr std::uint8_t kMode = decltype(m)::value;
      // A fully covered pixel of a normal fill is the colour itself, as the
      // blend would give it (old * 0 + colour * 1).
      const std::uint32_t solid = (colour & 0xFFFFFFu) | kMarkBit;
      auto partial = [&](int from, int to) {
        for (int c = from; c < to; ++c) {
          const float v = cov[c];
          cov[c] = 0.0f;
          if (!(v > 0)) continue;
          if (kMode == kBlendNormal && v >= 1.0f) {
            line[c] = solid;
            continue;
          }
          line[c] = blend_word_as<kMode>(line[c], colour, std::min(v, 1.0f), false) | kMarkBit;
        }
      };
      int c = lo;
      for (const CellRun& run : row.full) {
        partial(c, run.begin);
        if constexpr (kMode == kBlendNormal) {
          std::fill(line + run.begin, line + run.end, solid);
        } else {
          for (int f = run.begin; f < run.end; ++f) {
            line[f] = blend_word_as<kMode>(line[f], colour, 1.0f, false) | kMarkBit;
          }
        }
        c = run.end;
      }
      partial(c, hi);
    });
  }
}

void fill_text_contours(const Canvas& canvas, Rgb colour, bool additive,
                        const std::vector<Contour>& contours) {
  if (canvas.empty()) return;
  EdgeTable t = build_edges(contours);
  if (t.edges.empty()) return;
  RowRange rows = table_rows(t, canvas);
  std::vector<Crossing> crossings;
  std::uint32_t word = (colour & 0xFFFFFF) | kMarkBit;
  ActiveEdges active(std::move(t.edges));
  for (int y = rows.first; y < rows.end; ++y) {
    collect_crossings(active.row(y), static_cast<float>(y) + 0.5f, crossings);
    if (crossings.size() < 2) continue;
    std::uint32_t* line = &canvas.at(0, y);
    winding_spans(crossings, [&](float xa, float xb) {
      int from = std::max(to_i32(std::round(xa)), 0);
      int to = std::min(to_i32(std::round(xb)), canvas.width);
      for (int x = from; x < to; ++x) {
        line[x] = additive ? add_saturating(line[x], colour) | kMarkBit : word;
      }
    });
  }
}

namespace {

// The next code point by the lead byte's length; a cut-off sequence uses the
// bytes that are there.
char32_t next_code_point(std::string_view text, std::size_t& i) {
  auto b0 = static_cast<unsigned char>(text[i]);
  std::size_t len = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
  char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (std::size_t j = 1; j < len && i + j < text.size(); ++j) {
    cp = (cp << 6) | (static_cast<unsigned char>(text[i + j]) & 0x3F);
  }
  i += len;
  return cp;
}

}  // namespace

TextOutline build_text_outline(OutlineFont& font, std::string_view text, float x, float y,
                               float size) {
  TextOutline out;
  float tolerance = 0.3f / size;
  float ascent = font.ascent_em();
  float pen = 0;
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = next_code_point(text, i);
    const GlyphOutline& glyph = font.glyph_outline(cp, tolerance);
    std::vector<Contour> placed;
    placed.reserve(glyph.contours.size());
    for (const Contour& c : glyph.contours) {
      Contour p;
      p.reserve(c.size());
      for (Point2 g : c) p.push_back({x + (g.x + pen) * size, y + (ascent - g.y) * size});
      placed.push_back(std::move(p));
    }
    out.push_back(std::move(placed));
    pen += glyph.advance;
  }
  return out;
}

std::vector<Contour> flatten_text_outline(OutlineFont& font, std::string_view text, float x,
                                          float y, float size) {
  std::vector<Contour> all;
  for (auto& glyph : build_text_outline(font, text, x, y, size)) {
    for (auto& c : glyph) all.push_back(std::move(c));
  }
  return all;
}

}  // namespace kest::gfx
