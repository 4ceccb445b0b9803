// SVG recording: the exact bytes of written files, number forms, escaping,
// and the recorder's open and closed states.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gfx/svg_recorder.hpp"
#include "temp_dir.hpp"

namespace kest::gfx {
namespace {

using testing::read_text;
using testing::ScopedWorkDir;

// begin records the size and end writes the whole file. The file holds a header, a background rect
// of the full size, then each element indented two spaces. Sizes use the plain form (800), and
// element coordinates use one decimal.
TEST(SvgRecorder, DefaultDocumentWithOneRectIsByteExact) {
  ScopedWorkDir dir;
  SvgRecorder svg;
  svg.begin("output.svg", 800, 600);
  svg.rect(0, 0, 10, 10, "#ffffff");
  // end returns nullopt on success and closes the recorder.
  EXPECT_EQ(svg.end(), std::nullopt);
  EXPECT_FALSE(svg.is_open());
  EXPECT_EQ(read_text("output.svg"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\" height=\"600\" "
            "viewBox=\"0 0 800 600\">\n"
            "  <rect width=\"800\" height=\"600\" fill=\"#0a0a0a\"/>\n"
            "  <rect x=\"0.0\" y=\"0.0\" width=\"10.0\" height=\"10.0\" fill=\"#ffffff\"/>\n"
            "</svg>\n");
}

// Coordinates and stroke widths round to one decimal (3.26 gives 3.3). Text content escapes < and
// &.
TEST(SvgRecorder, ElementTemplates) {
  EXPECT_EQ(svg_rect_element(1, 2, 3.26, 4, "#ffffff"),
            R"(<rect x="1.0" y="2.0" width="3.3" height="4.0" fill="#ffffff"/>)");
  EXPECT_EQ(svg_line_element(0, 0, 1.26, 2, "red", 1),
            R"(<line x1="0.0" y1="0.0" x2="1.3" y2="2.0" stroke="red" stroke-width="1.0"/>)");
  EXPECT_EQ(svg_circle_element(1, 2, 5, "#ffffff"),
            R"(<circle cx="1.0" cy="2.0" r="5.0" fill="#ffffff"/>)");
  EXPECT_EQ(
      svg_polyline_element("0,0 10,5 20,0", "#ffffff", 1),
      R"(<polyline points="0,0 10,5 20,0" fill="none" stroke="#ffffff" stroke-width="1.0"/>)");
  EXPECT_EQ(
      svg_text_element(5, 6, "a<b & c", "#ffffff", 12),
      R"(<text x="5.0" y="6.0" fill="#ffffff" font-family="monospace" font-size="12">a&lt;b &amp; c</text>)");
  // Attribute values cannot break out of their quotes; content keeps its quotes.
  EXPECT_EQ(
      svg_circle_element(0, 0, 1, "red\" onload=\"x()<>&"),
      R"(<circle cx="0.0" cy="0.0" r="1.0" fill="red&quot; onload=&quot;x()&lt;&gt;&amp;"/>)");
  // The font size is rounded to a whole number: 12.6 gives 13.
  EXPECT_EQ(
      svg_text_element(0, 0, "\"q\"", "#fff", 12.6),
      R"(<text x="0.0" y="0.0" fill="#fff" font-family="monospace" font-size="13">"q"</text>)");
}

// The size form gives the shortest exact digits with no exponent (1e21 in full, 0.1 + 0.2 as
// 0.30000000000000004). The one-decimal form rounds to a single place. Both keep the sign of -0
// and spell NaN and -inf as shown.
TEST(SvgRecorder, NumberForms) {
  struct Case {
    double v;
    const char* size;
    const char* one;
  } cases[] = {
      {800, "800", "800.0"},
      {600.5, "600.5", "600.5"},
      {0.25, "0.25", "0.2"},
      {-3, "-3", "-3.0"},
      {1e21, "1000000000000000000000", "1000000000000000000000.0"},
      {1e-7, "0.0000001", "0.0"},
      {0.1 + 0.2, "0.30000000000000004", "0.3"},
      {-0.0, "-0", "-0.0"},
      {std::nan(""), "NaN", "NaN"},
      {-std::numeric_limits<double>::infinity(), "-inf", "-inf"},
  };
  for (auto c : cases) {
    EXPECT_EQ(svg_size_form(c.v), c.size) << c.v;
    EXPECT_EQ(svg_one_decimal(c.v), c.one) << c.v;
  }
  // svg_whole rounds to the nearest integer.
  EXPECT_EQ(svg_whole(12.4), "12");
  EXPECT_EQ(svg_whole(12.6), "13");
}

TEST(SvgRecorder, ClosedRecorderIgnoresElementsAndFailuresKeepTheDocument) {
  ScopedWorkDir dir;
  SvgRecorder svg;
  // A recorder that was never opened ignores elements, and its end writes nothing.
  svg.circle(1, 2, 5, "#fff");
  EXPECT_EQ(svg.end(), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists("output.svg"));

  svg.begin("first.svg", 10, 10);
  // A second begin replaces the open document. end then creates the missing parent folders and
  // writes the size 100.5 in the plain form.
  svg.begin("out/dir/x.svg", 100.5, 50);  // the first is discarded unwritten
  svg.line(0, 0, 1, 1, "#fff", 2);
  EXPECT_EQ(svg.end(), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists("first.svg"));
  std::string text = read_text("out/dir/x.svg");
  EXPECT_NE(text.find("viewBox=\"0 0 100.5 50\""), std::string::npos);
  EXPECT_NE(text.find("  <line "), std::string::npos);

  std::filesystem::create_directory("taken.svg");
  svg.begin("taken.svg", 1, 1);
  // When the write fails, end returns the error text and leaves the document open.
  EXPECT_EQ(svg.end(), "svg_end: Is a directory (os error 21)");
  EXPECT_TRUE(svg.is_open());
  std::filesystem::remove("taken.svg");
  // Once the path is free, the same document is written and the recorder closes.
  EXPECT_EQ(svg.end(), std::nullopt);
  EXPECT_FALSE(svg.is_open());
}

}  // namespace
}  // namespace kest::gfx
