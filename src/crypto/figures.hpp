// Geometric hash figures: a torus knot chosen by the geo hash of a text,
// and hologram fragments from an all-or-nothing transform of the text. All
// arithmetic is single precision.
#pragma once

#include <string>
#include <vector>

#include "crypto/bytes.hpp"

namespace kest::crypto {

struct KnotShape {
  std::array<std::array<float, 3>, 256> points{};
  std::uint32_t p = 0;
  std::uint32_t q = 0;
  float major_radius = 0;
  float minor_radius = 0;
  float scale = 0;
};

KnotShape derive_knot_from_text(ByteView text);
// "knot-{p}_{q}-v{scale to one decimal}", for example "knot-3_7-v5.4".
std::string knot_label(const KnotShape& knot);

struct HoloFragment {
  Bytes32 bytes{};
  std::array<float, 4> point{};
  std::uint32_t index = 0;
};

// With a fresh random key from the system source.
std::vector<HoloFragment> split_holo_fragments(ByteView text);
// With the 32-byte key K given.
std::vector<HoloFragment> split_holo_fragments_with_key(ByteView text, const Secret<32>& key);
// The inverse transform (all fragments needed); used to check the splitter.
Bytes join_holo_fragments(const std::vector<HoloFragment>& fragments);
// ceil((8 + length) / 32) + 1.
std::size_t holo_fragment_count(std::size_t text_length);

}  // namespace kest::crypto
