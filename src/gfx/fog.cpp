#include "gfx/fog.hpp"

namespace kest::gfx {

void set_fog(FogSettings& fog, double red, double green, double blue, float start, float end) {
  fog.colour = pack_rgb_channels(red, green, blue);
  fog.start = start;
  fog.end = end;
}

}  // namespace kest::gfx
