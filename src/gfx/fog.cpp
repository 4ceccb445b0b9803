/*
 * Packs the three script channels into one fog colour and keeps the depth range as given.
 */
#include "gfx/fog.hpp"

#include <algorithm>

#include "gfx/numeric.hpp"

namespace kest::gfx {

Fog make_fog(double r, double g, double b, float start, float end) {
  return {pack_rgb(to_channel(r), to_channel(g), to_channel(b)), start, end};
}

}  // namespace kest::gfx
