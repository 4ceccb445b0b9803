#include "crypto/qr.hpp"

#include <qrencode.h>

#include <algorithm>
#include <memory>

namespace kest::crypto {

namespace {

struct InputFree {
  void operator()(QRinput* in) const { QRinput_free(in); }
};
struct CodeFree {
  void operator()(QRcode* c) const { QRcode_free(c); }
};

}  // namespace

QrGrid encode_qr(ByteView text) {
  // Through QRinput so that the empty text also gives a (version 1) symbol.
  std::unique_ptr<QRinput, InputFree> input(QRinput_new2(0, QR_ECLEVEL_M));
  if (!input) return {};
  if (!text.empty() &&
      QRinput_append(input.get(), QR_MODE_8, static_cast<int>(text.size()), text.data()) != 0)
    return {};
  std::unique_ptr<QRcode, CodeFree> code(QRcode_encodeInput(input.get()));
  if (!code) return {};
  QrGrid grid;
  grid.width = code->width;
  grid.dark.resize(static_cast<std::size_t>(code->width) * code->width);
  for (std::size_t i = 0; i < grid.dark.size(); ++i) grid.dark[i] = (code->data[i] & 1) != 0;
  return grid;
}

std::string render_qr_svg(const QrGrid& grid) {
  int n = grid.width + 8;
  int d = std::max(1, (240 + n - 1) / n);
  std::string w = std::to_string(n * d);
  std::string out = "<?xml version=\"1.0\" standalone=\"yes\"?>";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + w + "\" height=\"" +
         w + "\" viewBox=\"0 0 " + w + " " + w + "\" shape-rendering=\"crispEdges\">";
  out += "<rect x=\"0\" y=\"0\" width=\"" + w + "\" height=\"" + w + "\" fill=\"#ffffff\"/>";
  out += "<path fill=\"#1a0f3d\" d=\"";
  std::string ds = std::to_string(d);
  for (int row = 0; row < grid.width; ++row) {
    for (int col = 0; col < grid.width; ++col) {
      if (!grid.dark[static_cast<std::size_t>(row) * grid.width + col]) continue;
      std::string x = std::to_string((col + 4) * d), y = std::to_string((row + 4) * d);
      out += "M" + x + " " + y + "h" + ds + "v" + ds + "H" + x + "V" + y;
    }
  }
  out += "\"/></svg>";
  return out;
}

std::string qr_svg(ByteView text) {
  QrGrid grid = encode_qr(text);
  return grid.width == 0 ? std::string{} : render_qr_svg(grid);
}

}  // namespace kest::crypto
