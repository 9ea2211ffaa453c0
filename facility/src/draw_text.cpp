// drawText: 8 x 8 glyphs in cells from the top-left corner, only the cells'
// parts on the page written.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "draw_shared.h"
#include "facility/facility.h"
#include "font.h"
#include "screen_state.h"

namespace facility {
namespace {

using detail::onWorkPage;
using detail::Page;
using detail::roundHalfAway;
using detail::screen;

// One glyph row on the page: the pixels of its set bits (bit 7 leftmost)
// take the colour, the others keep theirs. Done by mask, all eight alike,
// with no branch on the glyph's shape.
void setGlyphRow(std::uint32_t* pixels, unsigned bits, Colour colour) {
#if defined(__SSE2__)
    const __m128i all = _mm_set1_epi32(static_cast<int>(bits));
    const __m128i paint = _mm_set1_epi32(static_cast<int>(colour));
    const __m128i left = _mm_set_epi32(0x10, 0x20, 0x40, 0x80);
    const __m128i right = _mm_set_epi32(0x01, 0x02, 0x04, 0x08);
    auto four = [&](std::uint32_t* at, __m128i columns) {
        const __m128i set = _mm_cmpeq_epi32(_mm_and_si128(all, columns), columns);
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at),
                         _mm_or_si128(_mm_and_si128(set, paint), _mm_andnot_si128(set, old)));
    };
    four(pixels, left);
    four(pixels + 4, right);
#else
    for (int col = 0; col < 8; ++col) {
        const std::uint32_t keep = ((bits >> (7 - col)) & 1u) - 1u;
        pixels[col] = (pixels[col] & keep) | (colour & ~keep);
    }
#endif
}

void plotText(Page& page, double x, double y, std::string_view text, Colour colour) {
    const int w = screen.width, h = screen.height;
    // Cells whose 8 columns meet the page.
    const double firstCell = std::max(0.0, std::ceil((-7.0 - x) / 8.0));
    const double lastCell = std::min(text.size() - 1.0, std::floor((w - 1.0 - x) / 8.0));
    if (firstCell > lastCell) return;
    const int top = static_cast<int>(y);
    const int rowFrom = std::max(0, -top), rowTo = std::min(7, h - 1 - top);
    const auto first = static_cast<std::size_t>(firstCell);
    const auto last = static_cast<std::size_t>(lastCell);
    for (std::size_t c = first; c <= last; ++c) {
        const int left = static_cast<int>(x + 8.0 * static_cast<double>(c));
        // The glyph's columns that are on the page, as a mask of its bits.
        const int colFrom = std::max(0, -left), colTo = std::min(7, w - 1 - left);
        const unsigned onPage = (0xFFu >> colFrom) & (0xFFu << (7 - colTo));
        const std::uint8_t* glyph = detail::glyphRows(static_cast<unsigned char>(text[c]));
        std::uint32_t* row = page.pixels + std::ptrdiff_t(top + rowFrom) * w;
        if (onPage == 0xFFu) {
            for (int r = rowFrom; r <= rowTo; ++r, row += w)
                setGlyphRow(row + left, glyph[r], colour);
            continue;
        }
        for (int r = rowFrom; r <= rowTo; ++r, row += w) {
            for (unsigned bits = glyph[r] & onPage; bits != 0;) {
                const int col = std::countl_zero(bits) - 24;
                row[left + col] = colour;
                bits &= ~(0x80u >> col);
            }
        }
    }
    // The cells' rectangle: it holds every pixel set.
    const int left = static_cast<int>(x + 8.0 * static_cast<double>(first));
    const int right = static_cast<int>(x + 8.0 * static_cast<double>(last)) + 7;
    detail::markRect(std::max(left, 0), top + rowFrom, std::min(right, w - 1), top + rowTo);
}

}  // namespace

void drawText(float x, float y, std::string_view text, Colour colour) {
    if (!detail::drawingOn() || text.empty()) return;
    const double left = roundHalfAway(x), top = roundHalfAway(y);
    if (!(top > -8.0 && top < screen.height) || !(left < screen.width)) return;
    if (std::isnan(left)) return;
    onWorkPage([&](Page& page) { return plotText(page, left, top, text, colour); });
}

}  // namespace facility
