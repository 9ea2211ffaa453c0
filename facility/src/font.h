// The built-in 8 x 8 font.
#pragma once

#include <cstdint>

namespace facility::detail {

// Eight rows of the glyph of `code`, top first; bit 7 is the leftmost
// column. Bytes outside printable ASCII give a blank cell.
const std::uint8_t* glyphRows(unsigned char code);

}  // namespace facility::detail
