// Pieces of texts as text values.
#pragma once

#include <cstddef>

#include "runtime/value.hpp"

namespace kest {

// The bytes [begin, end) of a `Str` as a text value (`end` is cut to the
// text's length): the text itself when that is all of it, and a piece of up
// to four bytes of a long text shared with earlier reads of the same piece
// of the same text.
// Sharing is never visible: a shared text is copied before it changes.
Value text_piece(const Value& text, std::size_t begin, std::size_t end);

}  // namespace kest
