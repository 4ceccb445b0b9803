// Writes a picture file's pixels to standard output as the PNG that the
// picture codec makes with its own default settings (compression level 8,
// the filter chosen per row). The window scenes' recorded frame hashes were
// taken of such files; hashing this output instead of the screenshot itself
// keeps them a check of the pixels whatever settings screenshots are saved
// with. Usage: kest-png-canonical FILE
#include <cstdio>
#include <memory>

#include <stb_image.h>
#include <stb_image_write.h>

namespace {

void write_out(void*, void* data, int size) {
  std::fwrite(data, 1, static_cast<std::size_t>(size), stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: kest-png-canonical FILE\n", stderr);
    return 2;
  }
  int w = 0, h = 0, channels = 0;
  std::unique_ptr<stbi_uc, void (*)(void*)> pixels(stbi_load(argv[1], &w, &h, &channels, 0),
                                                   stbi_image_free);
  if (!pixels) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  stbi_write_png_compression_level = 8;
  stbi_write_force_png_filter = -1;
  if (!stbi_write_png_to_func(write_out, nullptr, w, h, channels, pixels.get(), w * channels)) {
    std::fputs("cannot encode\n", stderr);
    return 1;
  }
  return 0;
}
