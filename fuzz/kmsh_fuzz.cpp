// libFuzzer target: the KMSH mesh file reader.
#include <cstddef>
#include <cstdint>
#include <span>

#include "gfx/mesh_files.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)kest::gfx::parse_mesh_file(std::span<const std::uint8_t>(data, size));
  return 0;
}
