// Reading pages of the in-memory backend back as sets of lit pixels.
#pragma once

#include <facility/facility.h>
#include <facility/memory.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <utility>

#include "emitter.h"
#include "fountain_testing.h"

namespace fountain::testing {

using Pixel = std::pair<int, int>;  // x, y
using Picture = std::set<Pixel>;

inline constexpr std::uint32_t white = 0x00FFFFFFu;

// Every pixel of `page` that is not the background.
inline Picture litPixels(int page) {
    Picture lit;
    const std::uint32_t* pixels = facility::memory::pagePixels(page);
    if (pixels == nullptr) return lit;
    const int width = facility::screenWidth();
    const int height = facility::screenHeight();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (pixels[y * width + x] != facility::backgroundColour) lit.insert({x, y});
        }
    }
    return lit;
}

inline std::uint32_t pixelAt(int page, int x, int y) {
    return facility::memory::pagePixels(page)[y * facility::screenWidth() + x];
}

// Where draw must plot: each released particle whose life is not 0 (any
// particle in mode 0), rounded halves away from zero, if on the screen.
inline Picture expectedPicture(const Emitter& emitter) {
    Picture expected;
    if (!(emitter.flags & visible)) return expected;
    for (int i = 0; i < emitter.released; ++i) {
        const Particle& p = emitter.particles[i];
        if (p.life == 0 && emitter.mode != noAgeing) continue;
        const double x = std::round(p.x);
        const double y = std::round(p.y);
        if (x >= 0 && y >= 0 && x < facility::screenWidth() && y < facility::screenHeight()) {
            expected.insert({static_cast<int>(x), static_cast<int>(y)});
        }
    }
    return expected;
}

}  // namespace fountain::testing
