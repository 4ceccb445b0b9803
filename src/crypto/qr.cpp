#include "crypto/qr.hpp"

#include <dlfcn.h>
#include <qrencode.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <type_traits>

namespace kest::crypto {

namespace {

// libqrencode, loaded on the first QR code rather than at start-up, where
// every shared object costs each run of the program.
struct QrLibrary {
  decltype(&::QRinput_new2) input_new = nullptr;
  decltype(&::QRinput_append) input_append = nullptr;
  decltype(&::QRinput_free) input_free = nullptr;
  decltype(&::QRcode_encodeInput) encode = nullptr;
  decltype(&::QRcode_free) code_free = nullptr;
};

// Null when the library or one of its functions is missing.
const QrLibrary* qr_library() {
  static const std::optional<QrLibrary> loaded = []() -> std::optional<QrLibrary> {
    void* handle = ::dlopen("libqrencode.so.4", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return std::nullopt;
    QrLibrary lib;
    auto find = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(handle, name));
      return fn != nullptr;
    };
    if (!find(lib.input_new, "QRinput_new2") || !find(lib.input_append, "QRinput_append") ||
        !find(lib.input_free, "QRinput_free") || !find(lib.encode, "QRcode_encodeInput") ||
        !find(lib.code_free, "QRcode_free"))
      return std::nullopt;
    return lib;
  }();
  return loaded ? &*loaded : nullptr;
}

}  // namespace

QrGrid encode_qr(ByteView text) {
  const QrLibrary* lib = qr_library();
  if (lib == nullptr) return {};
  // Through QRinput so that the empty text also gives a (version 1) symbol.
  auto input_free = [lib](QRinput* in) { lib->input_free(in); };
  std::unique_ptr<QRinput, decltype(input_free)> input(lib->input_new(0, QR_ECLEVEL_M), input_free);
  if (!input) return {};
  if (!text.empty() &&
      lib->input_append(input.get(), QR_MODE_8, static_cast<int>(text.size()), text.data()) != 0)
    return {};
  auto code_free = [lib](QRcode* c) { lib->code_free(c); };
  std::unique_ptr<QRcode, decltype(code_free)> code(lib->encode(input.get()), code_free);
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
