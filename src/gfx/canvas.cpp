/*
 * Sizes the frame buffer and hands out Canvas views of it. resize reallocates only when capacity
 * runs short, and fill_frame overwrites every word. whole_frame and canvas_rows return non-owning
 * pointers into `pixels`, so a canvas stays valid only until a resize that reallocates.
 */
#include "gfx/canvas.hpp"

#include <algorithm>
#include <utility>

#include "gfx/large_pages.hpp"

namespace kest::gfx {

void FrameBuffer::resize(int w, int h) {
  width = std::max(w, 0);
  height = std::max(h, 0);
  // The product is taken in size_t so a large width x height does not overflow int.
  std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (pixels.capacity() < n) {
    // New memory is advised before the fill below touches it first.
    std::vector<std::uint32_t> fresh;
    // The reservation is rounded up by large_page_capacity, and the whole capacity is advised, so
    // the advice covers every reserved word.
    fresh.reserve(large_page_capacity(n * sizeof(std::uint32_t)) / sizeof(std::uint32_t));
    advise_large_pages(fresh.data(), fresh.capacity() * sizeof(std::uint32_t));
    pixels = std::move(fresh);
  }
  // assign zeroes all n words on both paths, giving the black fill and the first touch of any
  // fresh memory.
  pixels.assign(n, 0);
}

void fill_frame(FrameBuffer& frame, std::uint32_t colour) {
  std::fill(frame.pixels.begin(), frame.pixels.end(), colour);
}

Canvas whole_frame(FrameBuffer& frame) {
  Canvas c;
  std::size_t need = static_cast<std::size_t>(std::max(frame.width, 0)) *
                     static_cast<std::size_t>(std::max(frame.height, 0));
  // An undersized buffer returns the default canvas, with null pixels and zero sizes, which
  // empty() reports as empty.
  if (frame.width <= 0 || frame.height <= 0 || frame.pixels.size() < need) return c;
  c.pixels = frame.pixels.data();
  c.width = frame.width;
  c.height = frame.height;
  c.row_begin = 0;
  c.row_end = frame.height;
  return c;
}

Canvas canvas_rows(const Canvas& canvas, int first, int end) {
  Canvas c = canvas;
  // first is clamped into the parent band and end into [first, row_end], so the band never leaves
  // the parent and never ends before it starts. Example: parent rows 10..50 and a request for
  // 5..80 give rows 10..50.
  first = std::clamp(first, canvas.row_begin, canvas.row_end);
  end = std::clamp(end, first, canvas.row_end);
  c.row_begin = first;
  c.row_end = end;
  // The offset counts rows from the parent's row_begin, because that is where its pointer already
  // sits. Example: parent rows 10..50, width 100, first = 20 moves the pointer 1000 words. A null
  // parent stays null.
  if (canvas.pixels) {
    c.pixels = canvas.pixels + static_cast<std::size_t>(first - canvas.row_begin) *
                                   static_cast<std::size_t>(canvas.width);
  }
  return c;
}

}  // namespace kest::gfx
