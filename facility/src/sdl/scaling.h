// Nearest-neighbour scaling of the picture onto a larger or smaller view,
// block by block: each source pixel's block of view pixels is written once
// and its repeated rows are copies.
#pragma once

#include <cstdint>
#include <vector>

#include "platform.h"

namespace facility::sdl {

// How one axis of the picture lands on the view: view pixel v shows the
// source pixel under its centre, (2v + 1) * source / (2 * view) rounded
// down, so source pixel i covers view pixels start[i] .. start[i + 1] - 1.
struct Axis {
    int source = 0;
    int view = 0;
    std::vector<int> start;  // source + 1 entries
    void fit(int sourcePixels, int viewPixels);
};

// Scales rectangle `r` of the picture (`width` pixels a row) onto the view
// whose top-left pixel is `view`, `pitch` bytes a row. Returns the view
// pixels written, corners included; empty (x0 > x1) when none.
detail::Rect scaleRect(const std::uint32_t* picture, int width, const Axis& columns,
                       const Axis& rows, const detail::Rect& r, std::uint32_t* view, int pitch);

}  // namespace facility::sdl
