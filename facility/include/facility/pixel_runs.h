// Many pixels of one colour in one call, for programs that plot thousands of
// points a frame. Not part of the programs' common facility: the fountain's
// draw uses it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "facility/facility.h"

namespace facility {

// Plots `count` points of one colour, point i at (xy[i * stride],
// xy[i * stride + 1]) with stride >= 2 floats, leaving out those whose word
// keep[i * stride] is 0 (32-bit, at the same stride in 4-byte steps) when
// `keep` is not null. The work page, its changed parts and everything else
// come out exactly as the drawPixel calls of the points kept, in index
// order, would leave them. For records that hold their coordinates and a
// flag side by side.
void drawPixelsWhere(const float* xy, const std::int32_t* keep, std::size_t count,
                     std::size_t stride, Colour colour);

}  // namespace facility
