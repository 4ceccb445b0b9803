// Geometric hash figures, QR codes and TOTP key URIs.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "crypto/figures.hpp"
#include "crypto/primitives.hpp"
#include "crypto/qr.hpp"
#include "crypto/totp.hpp"

namespace kest::crypto {
namespace {

// For 300 texts, deriving the knot twice gives the same label. Its fields stay in range: p and q
// from 2 to 18, distinct and coprime; scale from 1 to 12; major radius from 2 to 3.5.
TEST(Knot, DeterministicAndInRange) {
  for (int i = 0; i < 300; ++i) {
    std::string text = "text " + std::to_string(i);
    auto k = derive_knot_from_text(bytes_of(text));
    EXPECT_EQ(knot_label(k), knot_label(derive_knot_from_text(bytes_of(text))));
    EXPECT_GE(k.p, 2u);
    EXPECT_LE(k.p, 18u);
    EXPECT_GE(k.q, 2u);
    EXPECT_LE(k.q, 18u);
    EXPECT_NE(k.p, k.q);
    EXPECT_EQ(std::gcd(k.p, k.q), 1u);
    EXPECT_GE(k.scale, 1.0f);
    EXPECT_LE(k.scale, 12.0f);
    EXPECT_GE(k.major_radius, 2.0f);
    EXPECT_LE(k.major_radius, 3.5f);
  }
}

// The label of the empty text, from its geo hash by the rules step by step.
TEST(Knot, EmptyTextLabel) {
  Bytes32 h = geo_holo_hash({});
  // Only the low four bits of each of the first two hash bytes are used, so a and b lie in 0..15
  // and p starts in 2..17.
  unsigned a = h[0] & 15, b = h[1] & 15;
  // When the nibbles match, q is moved off p: for a = b = 5, p = 7 and q = ((5 + 2) & 15) + 3 =
  // 10.
  unsigned p = a + 2, q = a != b ? b + 2 : ((b + 2) & 15) + 3;
  // Coprimality is reached by stepping q up to 18, then wrapping q to 2 and advancing p, which
  // itself wraps from 18 back to 2; for p = 4 and q = 6 one step gives q = 7.
  while (std::gcd(p, q) != 1) {
    if (q < 18)
      ++q;
    else
      q = 2, p = p + 1 >= 19 ? 2 : p + 1;
  }
  // Bytes 6 to 9 are read little-endian; h[9] is widened first because a byte promoted to int and
  // shifted by 24 could overflow into the sign bit.
  std::uint32_t raw = h[6] | (h[7] << 8) | (h[8] << 16) | (std::uint32_t{h[9]} << 24);
  // Multiplying by 2^-32 maps the word into [0, 1), so the scale lands from 1 up to 12.
  float scale = static_cast<float>(raw) * 0x1p-32f * 11.0f + 1.0f;
  char expected[64];
  std::snprintf(expected, sizeof expected, "knot-%u_%u-v%.1f", p, q, static_cast<double>(scale));
  auto k = derive_knot_from_text({});
  EXPECT_EQ(knot_label(k), expected);
  // The curve starts at t = phase.
  float phase = static_cast<float>(h[4] | (h[5] << 8)) / 65535.0f * 6.2831855f;
  // The x coordinate of a (p, q) torus knot at t is (R + r cos(q t)) cos(p t), with R the major
  // and r the minor radius.
  float c = k.minor_radius * std::cos(static_cast<float>(k.q) * phase) + k.major_radius;
  EXPECT_FLOAT_EQ(k.points[0][0], c * std::cos(static_cast<float>(k.p) * phase));
}

TEST(Knot, LabelShowsOneDecimal) {
  KnotShape k;
  k.p = 3;
  k.q = 7;
  k.scale = 5.4f;
  EXPECT_EQ(knot_label(k), "knot-3_7-v5.4");
  k.scale = 12.0f;
  EXPECT_EQ(knot_label(k), "knot-3_7-v12.0");
  k.scale = 0.25f;  // an exact tie goes to the even digit
  EXPECT_EQ(knot_label(k), "knot-3_7-v0.2");
}

TEST(Holo, FragmentCounts) {
  // Lengths at both edges of each step: up to 24 bytes give 2 fragments, 25 to 56 give 3, and 57
  // gives 4. The actual split must agree with the count.
  const std::pair<std::size_t, std::size_t> cases[] = {{0, 2}, {24, 2}, {25, 3}, {56, 3}, {57, 4}};
  for (auto [length, count] : cases) {
    EXPECT_EQ(holo_fragment_count(length), count) << length;
    EXPECT_EQ(split_holo_fragments(bytes_of(std::string(length, 'x'))).size(), count);
  }
}

TEST(Holo, PointsAndInverse) {
  std::string text = "all or nothing: every fragment is needed to read this text back";
  auto fragments = split_holo_fragments(bytes_of(text));
  // Joining every fragment restores the text, and each fragment carries a point of length 1 in
  // four dimensions.
  EXPECT_EQ(text_of(join_holo_fragments(fragments)), text);
  for (const auto& f : fragments) {
    float len = std::sqrt(f.point[0] * f.point[0] + f.point[1] * f.point[1] +
                          f.point[2] * f.point[2] + f.point[3] * f.point[3]);
    EXPECT_NEAR(len, 1.0f, 1e-5f);
  }
  EXPECT_EQ(fragments[0].point[3], 0.0f);  // psi = 0 for fragment 0
  // Splitting twice yields different bytes, so each split without a key draws fresh randomness;
  // with a fixed key the result repeats.
  auto other = split_holo_fragments(bytes_of(text));
  EXPECT_NE(other[0].bytes, fragments[0].bytes);
  Secret<32> key;
  key.bytes.fill(3);
  auto fixed = split_holo_fragments_with_key(bytes_of(text), key);
  EXPECT_EQ(fixed[1].bytes, split_holo_fragments_with_key(bytes_of(text), key)[1].bytes);
}

// Returns the value of the first width attribute, which in these figures is the svg element's own
// width.
std::string svg_width(const std::string& svg) {
  auto at = svg.find("width=\"") + 7;
  return svg.substr(at, svg.find('"', at) - at);
}

TEST(Qr, SizesByVersion) {
  std::string empty = qr_svg({});
  // The empty input renders at 261 pixels, and its first dark square is a 9-pixel module at (36,
  // 36), four modules in from the edge.
  EXPECT_EQ(
      empty.rfind(
          "<?xml version=\"1.0\" standalone=\"yes\"?><svg xmlns=\"http://www.w3.org/2000/svg\" "
          "version=\"1.1\" width=\"261\" height=\"261\" viewBox=\"0 0 261 261\" "
          "shape-rendering=\"crispEdges\"><rect x=\"0\" y=\"0\" width=\"261\" height=\"261\" "
          "fill=\"#ffffff\"/><path fill=\"#1a0f3d\" d=\"M36 36h9v9H36V36",
          0),
      0u);
  EXPECT_EQ(empty.substr(empty.size() - 9), "\"/></svg>");
  // 200 bytes need a 57-module grid. 2331 bytes still fit and give a 370-pixel figure; one byte
  // more gives an empty string.
  EXPECT_EQ(encode_qr(bytes_of(std::string(200, 'x'))).width, 57);
  EXPECT_EQ(svg_width(qr_svg(bytes_of(std::string(200, 'x')))), "260");
  EXPECT_EQ(svg_width(qr_svg(bytes_of(std::string(2331, 'x')))), "370");
  EXPECT_EQ(qr_svg(bytes_of(std::string(2332, 'x'))), "");
}

TEST(Qr, OneSquarePerDarkModule) {
  // A 2 by 2 grid in row order, dark at indexes 0 and 3, the two diagonal corners.
  QrGrid grid{2, {true, false, false, true}};
  std::string svg = render_qr_svg(grid);
  // N = 10, d = 24.
  EXPECT_NE(svg.find("d=\"M96 96h24v24H96V96M120 120h24v24H120V120\"/></svg>"), std::string::npos);
}

TEST(Totp, UriExamples) {
  // Without account and issuer, defaults fill the label and the issuer field; algorithm, digits
  // and period are fixed.
  EXPECT_EQ(totp_uri("JBFHX9CSUMMI2IFV"),
            "otpauth://totp/"
            "tovrin:user?secret=JBFHX9CSUMMI2IFV&issuer=tovrin&algorithm=SHA1&digits=6&period=30");
  // An empty secret still yields a URI, with an empty secret field.
  EXPECT_EQ(totp_uri(""),
            "otpauth://totp/tovrin:user?secret=&issuer=tovrin&algorithm=SHA1&digits=6&period=30");
  // Separators inside the texts are encoded, so they cannot forge fields.
  EXPECT_EQ(totp_uri("S", "a:b&issuer=x", "My Co"),
            "otpauth://totp/"
            "My%20Co:a%3Ab%26issuer%3Dx?secret=S&issuer=My%20Co&algorithm=SHA1&digits=6&period=30");
  // Each UTF-8 byte outside the unreserved set is written as %XX with uppercase digits; hyphen,
  // dot, underscore and tilde stay as they are.
  EXPECT_EQ(percent_encode("\xc3\xa9-._~"), "%C3%A9-._~");
}

}  // namespace
}  // namespace kest::crypto
