// The font family's state: the loaded fonts (a script holds a font by its
// index) and the text antialiasing switch. Other families that set text in
// a loaded font (the dialog box) read the fonts from here.
#pragma once

#include "gfx/font_registry.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/services.hpp"

namespace kest::builtins {

struct FontService : Service {
  gfx::FontList fonts;  // only grows: an index names the same font all run
  bool antialias = false;
};

inline FontService& font_service(Interpreter& in) { return in.services.get<FontService>(); }

}  // namespace kest::builtins
