// The window and graphics part of the interpreter: frame buffer, draw list,
// camera, lights and the registries that drawing builtins keep.
// (Filled in by the graphics and window work; empty until then.)
#pragma once

namespace kest::gfx {

struct WindowState {};

// The open SVG recording between svg_begin and svg_end.
struct SvgDocument {};

// A loaded vector font.
struct VFont {};

// An RGBA picture held by the image builtins.
struct Picture {};

// A mesh loaded from a mesh file.
struct LoadedMesh {};

// A loaded glTF model.
struct GltfModel {};

}  // namespace kest::gfx
