/*
 * Formats numbers and escaped strings into SVG element texts and collects them into a file. Each
 * svg_*_element function returns one complete element. SvgDocument holds the path, the size and
 * the element list and turns them into the file text. SvgRecorder keeps an optional open document,
 * so calls run begin, then element calls, then end. Element calls made while no document is open
 * are dropped, and a failed end keeps the document open for another attempt.
 */
#include "gfx/svg_recorder.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "gfx/picture_io.hpp"

namespace kest::gfx {

namespace {

// NaN and infinities as the rest of the system shows them.
std::optional<std::string> non_finite(double v) {
  // All three number forms return these spellings before any digit formatting.
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  return std::nullopt;
}

}  // namespace

std::string svg_size_form(double v) {
  if (auto s = non_finite(v)) return *s;
  // Shortest round-trip digits in scientific form, then laid out in fixed form.
  char buf[64];
  // Without a precision, to_chars gives the shortest text that reads back to the same double, e.g.
  // 600.5 becomes 6.005e+02.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  bool negative = sci.front() == '-';
  if (negative) sci.remove_prefix(1);
  std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits += c;
  }
  // atoi accepts the signed exponent as written, such as +02 or -01.
  int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = negative ? "-" : "";
  // Worked cases: 6.005e+02 gives digits 6005 and point 3, so 600.5; 8e+02 pads to 800; 2.5e-01
  // gives point 0, so 0.25; 1e-03 gives point -2, so 0.001.
  int point = exponent + 1;  // digits before the decimal point
  if (point <= 0) {
    out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    out += digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    out += digits.substr(0, static_cast<std::size_t>(point)) + "." +
           digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

std::string svg_one_decimal(double v) {
  if (auto s = non_finite(v)) return *s;
  // Fixed form with exactly one decimal, e.g. 3 gives 3.0.
  return fmt::format("{:.1f}", v);
}

std::string svg_whole(double v) {
  if (auto s = non_finite(v)) return *s;
  return fmt::format("{:.0f}", v);
}

namespace {

// &, < and > escaped, and the double quote too when `quote`.
std::string svg_escape(std::string_view text, bool quote) {
  std::string out;
  out.reserve(text.size());
  // Bytes pass through one by one, so multi-byte UTF-8 text is kept as it is.
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += quote ? "&quot;" : "\"";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::string svg_escape_attribute(std::string_view text) { return svg_escape(text, true); }

std::string svg_escape_content(std::string_view text) { return svg_escape(text, false); }

std::string svg_background_element(double width, double height) {
  // The background always covers the full document size with a fixed fill, written in the shortest
  // form rather than with one decimal.
  return fmt::format(R"(<rect width="{}" height="{}" fill="#0a0a0a"/>)", svg_size_form(width),
                     svg_size_form(height));
}

std::string svg_rect_element(double x, double y, double w, double h, std::string_view fill) {
  return fmt::format(R"(<rect x="{}" y="{}" width="{}" height="{}" fill="{}"/>)",
                     svg_one_decimal(x), svg_one_decimal(y), svg_one_decimal(w), svg_one_decimal(h),
                     svg_escape_attribute(fill));
}

std::string svg_line_element(double x1, double y1, double x2, double y2, std::string_view stroke,
                             double stroke_width) {
  return fmt::format(R"(<line x1="{}" y1="{}" x2="{}" y2="{}" stroke="{}" stroke-width="{}"/>)",
                     svg_one_decimal(x1), svg_one_decimal(y1), svg_one_decimal(x2),
                     svg_one_decimal(y2), svg_escape_attribute(stroke),
                     svg_one_decimal(stroke_width));
}

std::string svg_circle_element(double cx, double cy, double r, std::string_view fill) {
  return fmt::format(R"(<circle cx="{}" cy="{}" r="{}" fill="{}"/>)", svg_one_decimal(cx),
                     svg_one_decimal(cy), svg_one_decimal(r), svg_escape_attribute(fill));
}

std::string svg_polyline_element(std::string_view points, std::string_view stroke,
                                 double stroke_width) {
  return fmt::format(R"(<polyline points="{}" fill="none" stroke="{}" stroke-width="{}"/>)",
                     svg_escape_attribute(points), svg_escape_attribute(stroke),
                     svg_one_decimal(stroke_width));
}

std::string svg_text_element(double x, double y, std::string_view content, std::string_view fill,
                             double size) {
  return fmt::format(
      R"(<text x="{}" y="{}" fill="{}" font-family="monospace" font-size="{}">{}</text>)",
      svg_one_decimal(x), svg_one_decimal(y), svg_escape_attribute(fill), svg_whole(size),
      svg_escape_content(content));
}

SvgDocument SvgDocument::begin(std::string path, double width, double height) {
  SvgDocument doc;
  doc.path = std::move(path);
  doc.width = width;
  doc.height = height;
  // The background goes first so that later elements paint over it.
  doc.elements.push_back(svg_background_element(width, height));
  return doc;
}

std::string SvgDocument::text() const {
  std::string w = svg_size_form(width), h = svg_size_form(height);
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // The viewBox repeats the width and height, so one user unit equals one unit of the stated size.
  out += fmt::format(
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="{}" height="{}" viewBox="0 0 {} {}">)", w,
      h, w, h);
  out += '\n';
  for (const std::string& e : elements) {
    // Each element sits on its own line, indented two spaces.
    out += "  ";
    out += e;
    out += '\n';
  }
  out += "</svg>\n";
  return out;
}

std::optional<std::string> SvgDocument::finish() const {
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    // The error code absorbs failures; a folder that could not be made then shows up as the write
    // error.
    std::filesystem::create_directories(parent, ec);
  }
  std::string body = text();
  std::string why = write_file_bytes(path, body.data(), body.size());
  // write_file_bytes reports success with an empty string.
  if (why.empty()) return std::nullopt;
  return why;
}

void SvgRecorder::begin(std::string path, double width, double height) {
  // Assigning replaces any open document without writing it.
  document_ = SvgDocument::begin(std::move(path), width, height);
}

void SvgRecorder::append(std::string element) {
  if (document_) document_->elements.push_back(std::move(element));
}

void SvgRecorder::rect(double x, double y, double w, double h, std::string_view fill) {
  // The check skips building element text that would be dropped.
  if (document_) append(svg_rect_element(x, y, w, h, fill));
}

void SvgRecorder::line(double x1, double y1, double x2, double y2, std::string_view stroke,
                       double width) {
  if (document_) append(svg_line_element(x1, y1, x2, y2, stroke, width));
}

void SvgRecorder::circle(double cx, double cy, double r, std::string_view fill) {
  if (document_) append(svg_circle_element(cx, cy, r, fill));
}

void SvgRecorder::polyline(std::string_view points, std::string_view stroke, double width) {
  if (document_) append(svg_polyline_element(points, stroke, width));
}

void SvgRecorder::text(double x, double y, std::string_view content, std::string_view fill,
                       double size) {
  if (document_) append(svg_text_element(x, y, content, fill, size));
}

std::optional<std::string> SvgRecorder::end() {
  // Ending with no open document is not an error.
  if (!document_) return std::nullopt;
  // On failure document_ is left intact, so a later end can retry the write.
  if (auto why = document_->finish()) return "svg_end: " + *why;
  document_.reset();
  return std::nullopt;
}

}  // namespace kest::gfx
