// QR codes (libqrencode, level M, smallest version, byte mode) drawn as SVG
// text, one square path command per dark module inside a 4-module quiet zone.
#pragma once

#include <string>
#include <vector>

#include "crypto/bytes.hpp"

namespace kest::crypto {

// width x width modules, row by row; true is dark.
struct QrGrid {
  int width = 0;
  std::vector<bool> dark;
};

// nullopt-like empty grid (width 0) when even version 40 cannot hold the text.
QrGrid encode_qr(ByteView text);
std::string render_qr_svg(const QrGrid& grid);
// "" when the text does not fit into a QR symbol.
std::string qr_svg(ByteView text);

}  // namespace kest::crypto
