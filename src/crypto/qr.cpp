/*
 * Turns bytes into a QR module grid with libqrencode, which is opened at runtime on first use, and
 * renders a grid as SVG. encode_qr yields a width-0 grid on any failure, including a missing
 * library, and qr_svg then returns an empty string instead of rendering.
 */
#include "crypto/qr.hpp"

#include <dlfcn.h>
#include <qrencode.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace kest::crypto {

namespace {

// libqrencode, loaded on the first QR code rather than at start-up, where
// every shared object costs each run of the program.
#define KEST_QR_FUNCTIONS(X) \
  X(QRinput_new2)            \
  X(QRinput_append)          \
  X(QRinput_free)            \
  X(QRcode_encodeInput)      \
  X(QRcode_free)

struct QrLibrary {
#define KEST_QR_POINTER(name) decltype(&::name) name = nullptr;
  KEST_QR_FUNCTIONS(KEST_QR_POINTER)
#undef KEST_QR_POINTER
};

// Null when the library or one of its functions is missing.
const QrLibrary* qr_library() {
  // The lambda runs once; a failed open or lookup is cached as nullopt and never retried.
  static const std::optional<QrLibrary> loaded = []() -> std::optional<QrLibrary> {
    // The handle stays open until the process ends.
    void* handle = ::dlopen("libqrencode.so.4", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return std::nullopt;
    QrLibrary lib;
#define KEST_QR_FIND(name)                                                \
  lib.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name)); \
  if (lib.name == nullptr) return std::nullopt;
    KEST_QR_FUNCTIONS(KEST_QR_FIND)
#undef KEST_QR_FIND
    return lib;
  }();
  return loaded ? &*loaded : nullptr;
}

}  // namespace

QrGrid encode_qr(ByteView text) {
  const QrLibrary* lib = qr_library();
  if (lib == nullptr) return {};
  // Through QRinput so that the empty text also gives a (version 1) symbol.
  auto input_free = [lib](QRinput* in) { lib->QRinput_free(in); };
  // Version 0 lets the library pick the smallest version that holds the input, at error-correction
  // level M.
  std::unique_ptr<QRinput, decltype(input_free)> input(lib->QRinput_new2(0, QR_ECLEVEL_M),
                                                       input_free);
  if (!input) return {};
  // Empty text is not appended, leaving an input with no data.
  if (!text.empty() &&
      lib->QRinput_append(input.get(), QR_MODE_8, static_cast<int>(text.size()), text.data()) != 0)
    return {};
  auto code_free = [lib](QRcode* c) { lib->QRcode_free(c); };
  std::unique_ptr<QRcode, decltype(code_free)> code(lib->QRcode_encodeInput(input.get()),
                                                    code_free);
  if (!code) return {};
  QrGrid grid;
  grid.width = code->width;
  grid.dark.resize(static_cast<std::size_t>(code->width) * code->width);
  // Only the low bit of each module byte marks a dark module; the other bits carry the library's
  // own flags.
  for (std::size_t i = 0; i < grid.dark.size(); ++i) grid.dark[i] = (code->data[i] & 1) != 0;
  return grid;
}

std::string render_qr_svg(const QrGrid& grid) {
  // The 4-module quiet zone on each side adds 8 to the width. Each module is d units, the smallest
  // size that makes the image at least 240 units wide. For example, width 21 gives n = 29, d =
  // ceil(240 / 29) = 9 and an image of 261 by 261.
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
      // Each dark module is a d by d square: move to its corner, go right d, down d, back to x,
      // then back up to y. Coordinates are shifted by the 4 quiet-zone modules.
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
