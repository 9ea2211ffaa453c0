// drawPixel: one pixel, the call the fountain makes ten thousand times a
// frame, with a short way for a pixel on a page not shown in a tile already
// drawn on.
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "facility/facility.h"
#include "screen_state.h"

namespace facility {

using detail::Page;
using detail::screen;
using detail::ScreenGuard;

// drawPixel's long way: a pixel off the page, in a tile not yet marked or
// on the page shown.
[[gnu::noinline]] static void drawPixelLong(float x, float y, Colour colour) {
    const double dx = x, dy = y;
    if (!(dx > -0.5 && dx < screen.width - 0.5 && dy > -0.5 && dy < screen.height - 0.5)) return;
    // A single widened to double plus 0.5 is exact in this range, so the
    // truncation rounds halves away from zero.
    const int px = static_cast<int>(dx + 0.5), py = static_cast<int>(dy + 0.5);
    Page& page = screen.pages[screen.work];
    const std::size_t at = std::size_t(py) * screen.width + px;
    if (!detail::workIsVisible()) {
        page.pixels[at] = colour;
        detail::markPixel(px, py);
        return;
    }
    ScreenGuard guard;
    page.pixels[at] = colour;
    detail::markPixel(px, py);
}

#if defined(__SSE2__)
[[gnu::noinline]] static void drawPixelLongPair(__m128 xy, Colour colour) {
    drawPixelLong(_mm_cvtss_f32(xy), _mm_cvtss_f32(_mm_shuffle_ps(xy, xy, 0x55)), colour);
}
#endif

// The fountain draws ten thousand of these a frame. On a page not shown,
// once the pixel's tile is marked, it is rounding, one test against the
// page's edges, one look at the tile and the store. Its SSE2 form is
// chosen when compiling, not through CpuChoice: SSE2 is x86-64's base, and
// a call through a pointer would cost more than the pixel.
void drawPixel(float x, float y, Colour colour) {
    // Frames run only to reach a later one draw nothing, and quickly.
    if (screen.skipDrawing) [[unlikely]]
        return;
    const auto& fast = screen.fast;
#if defined(__SSE2__)
    // Both coordinates at once. A single in [0, 2^23) plus just under a half,
    // rounded to single, truncates to the single rounded half away from
    // zero (the sum rounds up exactly at the halves); from -0.5 down the
    // sum is negative and becomes -1 here, and NaN or a sum beyond the int
    // range becomes INT_MIN: neither passes.
    constexpr float belowHalf = 0.49999997f;  // 0.5 - 2^-25
    const __m128 xy = _mm_unpacklo_ps(_mm_set_ss(x), _mm_set_ss(y));
    const __m128 sum = _mm_add_ps(xy, _mm_set1_ps(belowHalf));
    const __m128i at =
        _mm_or_si128(_mm_cvttps_epi32(sum), _mm_srai_epi32(_mm_castps_si128(sum), 31));
    // x, y, x, y against low x, low y, high x, high y: above the lows, not
    // above the highs.
    const __m128i above =
        _mm_cmpgt_epi32(_mm_shuffle_epi32(at, 0x44),
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(fast.bounds)));
    if (_mm_movemask_ps(_mm_castsi128_ps(above)) == 0b0011) [[likely]] {
        // x, y and the tile's column and row as 16-bit values, then the
        // pixel's index and the tile's in one multiply-add.
        const __m128i steps = _mm_loadu_si128(reinterpret_cast<const __m128i*>(fast.steps));
        const __m128i both =
            _mm_madd_epi16(_mm_packs_epi32(at, _mm_srli_epi32(at, detail::tileShift)), steps);
        const auto tile = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(both, 8)));
        if (fast.tiles[tile] != 0) [[likely]] {
            fast.pixels[static_cast<std::uint32_t>(_mm_cvtsi128_si32(both))] = colour;
            return;
        }
    }
    // Handing over the pair keeps a caller's coordinates in vector registers.
    drawPixelLongPair(xy, colour);
#else
    const double dx = x, dy = y;
    if (dx > -0.5 && dx < 16384.0 && dy > -0.5 && dy < 16384.0) {
        const int px = static_cast<int>(dx + 0.5), py = static_cast<int>(dy + 0.5);
        if (px > fast.bounds[0] && px <= fast.bounds[2] && py > fast.bounds[1] &&
            py <= fast.bounds[3] && fast.tiles[detail::tileOf(px, py)] != 0) {
            fast.pixels[std::ptrdiff_t(py) * screen.width + px] = colour;
            return;
        }
    }
    drawPixelLong(x, y, colour);
#endif
}
}  // namespace facility
