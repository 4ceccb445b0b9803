// The depth-fog settings of the window state, read by the 3-D drawing when
// it colours triangles and lines by their view depth.
#pragma once

#include "gfx/colour.hpp"

namespace kest::gfx {

struct FogSettings {
  Rgb colour = 0;
  float start = 0.0f;
  float end = 0.0f;  // fog is off while end <= 0
  bool on() const { return end > 0.0f; }
};

// `set_fog`: each channel limited to 0..255 and truncated (NaN 0); start and
// end stored as given.
void set_fog(FogSettings& fog, double red, double green, double blue, float start, float end);

}  // namespace kest::gfx
