// The frame buffer and the row band that every drawing routine writes into.
//
// All drawing works in absolute frame coordinates (origin top-left, y down,
// pixel (x, y) centred at (x + 0.5, y + 0.5)). A Canvas is the whole frame or a
// band of its rows; a routine given a band computes exactly what it computes
// for the whole frame and only keeps the pixels in the band's rows. So a pass
// cut into bands for the worker pool writes the same pixels as one pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gfx/colour.hpp"

namespace kest::gfx {

// width x height words, row-major, 0x00RRGGBB with bit 24 the 2-D mark.
struct FrameBuffer {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  // Sets the size; new pixels are black. Negative sizes count as 0.
  void resize(int w, int h);
  std::uint32_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

// Fills every pixel with `colour` (`clear`); the mark is cleared unless the
// colour itself carries it.
void fill_frame(FrameBuffer& frame, std::uint32_t colour);

// One depth per pixel, same geometry as the frame; +infinity where nothing was drawn.
using DepthBuffer = std::vector<float>;

// Rows [row_begin, row_end) of a width x height frame. `pixels` points at the
// word of pixel (0, row_begin).
struct Canvas {
  std::uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int row_begin = 0;
  int row_end = 0;

  bool contains(int x, int y) const { return x >= 0 && x < width && y >= row_begin && y < row_end; }
  // The word of pixel (x, y); (x, y) must be contained.
  std::uint32_t& at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y - row_begin) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
  bool empty() const { return width <= 0 || row_begin >= row_end; }
};

// The whole frame as one canvas (empty when the buffer is smaller than its size).
Canvas whole_frame(FrameBuffer& frame);
// Rows [first, end) of a canvas, clipped to it.
Canvas canvas_rows(const Canvas& canvas, int first, int end);

}  // namespace kest::gfx
