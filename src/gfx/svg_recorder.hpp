// SVG recording: a document of element texts built between svg_begin and
// svg_end and written as one file. SvgRecorder is the one owner of the open
// document; the recording builtins are one call each on it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kest::gfx {

// Number forms of the file: shortest round-trip text without exponent and
// without a point when whole (800, 600.5, 0.25); exactly one decimal; no decimals.
std::string svg_size_form(double v);
std::string svg_one_decimal(double v);
std::string svg_whole(double v);
// Attribute values escape & < > "; element content escapes & < >.
std::string svg_escape_attribute(std::string_view text);
std::string svg_escape_content(std::string_view text);

// The element texts, one complete element each.
std::string svg_background_element(double width, double height);
std::string svg_rect_element(double x, double y, double w, double h, std::string_view fill);
std::string svg_line_element(double x1, double y1, double x2, double y2, std::string_view stroke,
                             double stroke_width);
std::string svg_circle_element(double cx, double cy, double r, std::string_view fill);
std::string svg_polyline_element(std::string_view points, std::string_view stroke,
                                 double stroke_width);
std::string svg_text_element(double x, double y, std::string_view content, std::string_view fill,
                             double size);

struct SvgDocument {
  std::string path;
  std::vector<std::string> elements;
  double width = 0;
  double height = 0;

  // A document whose only element is the background rectangle.
  static SvgDocument begin(std::string path, double width, double height);
  // The whole file text.
  std::string text() const;
  // Creates the path's parent folders (failures ignored) and writes the
  // file; the error text ("{description} (os error {n})") or none.
  std::optional<std::string> finish() const;
};

class SvgRecorder {
 public:
  bool is_open() const { return document_.has_value(); }
  const SvgDocument* document() const { return document_ ? &*document_ : nullptr; }

  // `svg_begin`: replaces any open document, unwritten.
  void begin(std::string path, double width, double height);
  // The element builtins: appended to the open document; nothing when none is open.
  void rect(double x, double y, double w, double h, std::string_view fill);
  void line(double x1, double y1, double x2, double y2, std::string_view stroke, double width);
  void circle(double cx, double cy, double r, std::string_view fill);
  void polyline(std::string_view points, std::string_view stroke, double width);
  void text(double x, double y, std::string_view content, std::string_view fill, double size);
  // `svg_end`: writes and closes the open document. On failure the document
  // stays open and the result is the error message "svg_end: {why}".
  std::optional<std::string> end();

 private:
  void append(std::string element);
  std::optional<SvgDocument> document_;
};

}  // namespace kest::gfx
