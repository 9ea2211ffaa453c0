// drawPixelsWhere: many pixels of one colour, with the page's pixels, size and
// tiles held in registers for the whole run rather than read again for
// every pixel.
//
// A point is plotted exactly where drawPixel plots it: the coordinates
// widened to double, on the page when -0.5 < x < width - 0.5 (and so for
// y), rounded by adding 0.5 and truncating, and its tile of the work page is
// marked, as the calls one by one would have left them.
#include "facility/pixel_runs.h"

#include <climits>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include "facility/cpu_versions.h"
#include "pixel_run_versions.h"
#include "screen_state.h"

namespace facility {
namespace {

using detail::screen;

// What a run needs of the page, read once.
struct Target {
    std::uint32_t* pixels;
    int width;
    int height;
    std::uint8_t* tiles;  // the page's, marked for every pixel plotted
    int tilesWide;
};

// Plots the points and marks their tiles. keep: null, or the words that
// leave a point out when 0.
using PlotRun = void (*)(const Target& page, const float* xy, const std::int32_t* keep,
                         std::size_t count, std::size_t stride, Colour colour);

// The points one at a time: the portable version, and the vector
// version's last few points (inlined there, so that it stays in vector
// code: calling out to other code with wide registers in use costs more
// than the points).
[[gnu::always_inline]] inline void plotEach(const Target& page, const float* xy,
                                            const std::int32_t* keep, std::size_t count,
                                            std::size_t stride, Colour colour) {
    const double right = page.width - 0.5, bottom = page.height - 0.5;
    for (std::size_t i = 0; i < count; ++i, xy += stride) {
        if (keep != nullptr && keep[i * stride] == 0) continue;
        const double dx = xy[0], dy = xy[1];
        if (!(dx > -0.5 && dx < right && dy > -0.5 && dy < bottom)) continue;
        const int px = static_cast<int>(dx + 0.5), py = static_cast<int>(dy + 0.5);
        page.pixels[std::size_t(py) * page.width + px] = colour;
        page.tiles[std::size_t(py >> detail::tileShift) * std::size_t(page.tilesWide) +
                   std::size_t(px >> detail::tileShift)] = 1;
    }
}

void plotRunPortable(const Target& page, const float* xy, const std::int32_t* keep,
                     std::size_t count, std::size_t stride, Colour colour) {
    plotEach(page, xy, keep, count, stride, colour);
}

#if defined(__x86_64__) || defined(__i386__)
// Two points' coordinates plus 0.5, NaN where not above 0, truncated.
[[gnu::target("avx2")]] inline __m128i rounded(__m128i pair, __m256d half, __m256d zero) {
    __m256d v = _mm256_add_pd(_mm256_cvtps_pd(_mm_castsi128_ps(pair)), half);
    v = _mm256_or_pd(v, _mm256_cmp_pd(v, zero, _CMP_LE_OQ));
    return _mm256_cvttpd_epi32(v);
}

// One point's two coordinates.
[[gnu::target("avx2")]] inline __m128i load(const float* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

// Four points a turn. Each coordinate plus 0.5, in double, is made NaN when
// it is not above 0 (the point is left of or above the page, or NaN), so
// that the truncation gives INT_MIN there; whatever truncates to 0 ..
// side - 1 is on the page. The index y * width + x of all four, and that of
// their tiles, is one multiply-add of 16-bit pairs each; only the stores go
// one by one.
[[gnu::target("avx2")]] void plotRunAvx2(const Target& page, const float* xy,
                                         const std::int32_t* keep, std::size_t count,
                                         std::size_t stride, Colour colour) {
    const __m256d half = _mm256_set1_pd(0.5);
    const __m256d zero = _mm256_setzero_pd();
    const __m256i bias = _mm256_set1_epi32(INT_MIN);
    const __m256i limits =
        _mm256_xor_si256(_mm256_setr_epi32(page.width, page.height, page.width, page.height,
                                           page.width, page.height, page.width, page.height),
                         bias);
    const __m256i steps = _mm256_set1_epi32((page.width << 16) | 1);  // pairs (1, width)
    const __m256i tileSteps = _mm256_set1_epi32((page.tilesWide << 16) | 1);
    std::uint32_t* const pixels = page.pixels;
    std::uint8_t* const tiles = page.tiles;

    std::size_t i = 0;
    for (; i + 4 <= count; i += 4, xy += 4 * stride) {
        const __m128i a = _mm_unpacklo_epi64(load(xy), load(xy + stride));
        const __m128i b = _mm_unpacklo_epi64(load(xy + 2 * stride), load(xy + 3 * stride));
        const __m256i at = _mm256_setr_m128i(rounded(a, half, zero),
                                             rounded(b, half, zero));  // x0 y0 x1 y1 | x2 y2 x3 y3
        const __m256i inside = _mm256_cmpgt_epi32(limits, _mm256_xor_si256(at, bias));
        __m256i onPage = _mm256_and_si256(inside, _mm256_shuffle_epi32(inside, 0xb1));
        if (keep != nullptr) {
            // Each point's word, 0 widened to a pair of lanes that leaves it out.
            const __m128i words =
                _mm_setr_epi32(keep[0], keep[stride], keep[2 * stride], keep[3 * stride]);
            keep += 4 * stride;
            onPage = _mm256_andnot_si256(
                _mm256_cvtepi32_epi64(_mm_cmpeq_epi32(words, _mm_setzero_si128())), onPage);
        }
        const unsigned plotted =
            static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(onPage)));
        if (plotted == 0) continue;
        // x0 y0 x1 y1 x0 y0 x1 y1 | x2 y2 ... as 16-bit pairs: i0 i1 i0 i1 | i2 i3 i2 i3.
        const __m256i index = _mm256_madd_epi16(_mm256_packs_epi32(at, at), steps);
        // The tiles' columns and rows the same way; off the page the lanes
        // hold nonsense, but only the lanes plotted are used.
        const __m256i atTile = _mm256_srai_epi32(at, detail::tileShift);
        const __m256i tile = _mm256_madd_epi16(_mm256_packs_epi32(atTile, atTile), tileSteps);
        const __m128i first = _mm256_castsi256_si128(index);
        const __m128i second = _mm256_extracti128_si256(index, 1);
        const __m128i firstTile = _mm256_castsi256_si128(tile);
        const __m128i secondTile = _mm256_extracti128_si256(tile, 1);
        if (plotted & 0x01) {
            pixels[static_cast<std::uint32_t>(_mm_cvtsi128_si32(first))] = colour;
            tiles[static_cast<std::uint32_t>(_mm_cvtsi128_si32(firstTile))] = 1;
        }
        if (plotted & 0x04) {
            pixels[static_cast<std::uint32_t>(_mm_extract_epi32(first, 1))] = colour;
            tiles[static_cast<std::uint32_t>(_mm_extract_epi32(firstTile, 1))] = 1;
        }
        if (plotted & 0x10) {
            pixels[static_cast<std::uint32_t>(_mm_cvtsi128_si32(second))] = colour;
            tiles[static_cast<std::uint32_t>(_mm_cvtsi128_si32(secondTile))] = 1;
        }
        if (plotted & 0x40) {
            pixels[static_cast<std::uint32_t>(_mm_extract_epi32(second, 1))] = colour;
            tiles[static_cast<std::uint32_t>(_mm_extract_epi32(secondTile, 1))] = 1;
        }
    }
    plotEach(page, xy, keep, count - i, stride, colour);
}
#endif

#if defined(__wasm_simd128__)
static_assert(sizeof(void*) == 4, "the plotting below keeps addresses in 32-bit lanes");

// Four points a turn, without a branch. A coordinate is on the page when
// -0.5 < x < width - 0.5; widened to double, plus 0.5 and truncated it is
// the pixel, floor(x + 0.5). That is worked out in single precision, four
// coordinates a register rather than two: floor(x) plus one where
// x - floor(x) >= 0.5. The difference is exact for x >= 0 (x and floor(x)
// are within a factor of two, or floor(x) is 0); for -0.5 < x < 0 it is
// x + 1, above 0.5 however it rounds, so the pixel is 0 as it should be.
// floor(x) plus 1.5 * 2^23 is a single exactly, with floor(x) in its low
// bits: cheaper than a conversion, which must saturate and see to NaN
// first. The index y * width + x of the four points, and that of their
// tiles, is one multiply-add of 16-bit pairs each; the points left out
// store into a scratch pixel and tile instead, so that every point is one
// plain store.
void plotRunWasmSimd(const Target& page, const float* xy, const std::int32_t* keep,
                     std::size_t count, std::size_t stride, Colour colour) {
    // -0.5 and each side less 0.5 are singles exactly, so the test of the
    // widened coordinates is the same made on the singles.
    const v128_t low = wasm_f32x4_splat(-0.5f);
    const v128_t high = wasm_f32x4_make(float(page.width - 0.5), float(page.height - 0.5),
                                        float(page.width - 0.5), float(page.height - 0.5));
    const v128_t half = wasm_f32x4_splat(0.5f);
    const v128_t magic = wasm_f32x4_splat(0x1.8p23f);  // 1.5 * 2^23
    const v128_t magicBits = wasm_i32x4_splat(0x4B400000);
    const v128_t steps = wasm_i32x4_splat((page.width << 16) | 1);  // pairs (1, width)
    const v128_t tileSteps = wasm_i32x4_splat((page.tilesWide << 16) | 1);
    std::uint32_t scratchPixel;
    std::uint8_t scratchTile;
    const v128_t pixels =
        wasm_i32x4_splat(std::int32_t(reinterpret_cast<std::uintptr_t>(page.pixels)));
    const v128_t tiles =
        wasm_i32x4_splat(std::int32_t(reinterpret_cast<std::uintptr_t>(page.tiles)));
    const v128_t noPixel =
        wasm_i32x4_splat(std::int32_t(reinterpret_cast<std::uintptr_t>(&scratchPixel)));
    const v128_t noTile =
        wasm_i32x4_splat(std::int32_t(reinterpret_cast<std::uintptr_t>(&scratchTile)));
    const v128_t both = wasm_i32x4_splat(-1);

    std::size_t i = 0;
    for (; i + 4 <= count; i += 4, xy += 4 * stride) {
        const v128_t p01 = wasm_v128_load64_lane(xy + stride, wasm_v128_load64_zero(xy), 1);
        const v128_t p23 =
            wasm_v128_load64_lane(xy + 3 * stride, wasm_v128_load64_zero(xy + 2 * stride), 1);
        // x0 y0 x1 y1 and x2 y2 x3 y3 on the page, a lane each.
        const v128_t m01 = wasm_v128_and(wasm_f32x4_gt(p01, low), wasm_f32x4_lt(p01, high));
        const v128_t m23 = wasm_v128_and(wasm_f32x4_gt(p23, low), wasm_f32x4_lt(p23, high));
        // x0 y0 x1 y1 and x2 y2 x3 y3 rounded to pixels, and then as
        // 16-bit pairs, all four.
        const v128_t f01 = wasm_f32x4_floor(p01);
        const v128_t f23 = wasm_f32x4_floor(p23);
        const v128_t at01 = wasm_i32x4_sub(wasm_i32x4_sub(wasm_f32x4_add(f01, magic), magicBits),
                                           wasm_f32x4_ge(wasm_f32x4_sub(p01, f01), half));
        const v128_t at23 = wasm_i32x4_sub(wasm_i32x4_sub(wasm_f32x4_add(f23, magic), magicBits),
                                           wasm_f32x4_ge(wasm_f32x4_sub(p23, f23), half));
        const v128_t index = wasm_i32x4_dot_i16x8(wasm_i16x8_narrow_i32x4(at01, at23), steps);
        const v128_t tile =
            wasm_i32x4_dot_i16x8(wasm_i16x8_narrow_i32x4(wasm_i32x4_shr(at01, detail::tileShift),
                                                         wasm_i32x4_shr(at23, detail::tileShift)),
                                 tileSteps);
        // Each point's two lanes of masks as one 32-bit lane: all ones when
        // both coordinates are on the page.
        const v128_t masks = wasm_i16x8_narrow_i32x4(m01, m23);
        v128_t plotted = wasm_i32x4_eq(masks, both);
        if (keep != nullptr) {
            const v128_t words =
                wasm_i32x4_make(keep[0], keep[stride], keep[2 * stride], keep[3 * stride]);
            keep += 4 * stride;
            plotted = wasm_v128_andnot(plotted, wasm_i32x4_eq(words, wasm_i32x4_splat(0)));
        }
        const v128_t pixelAt =
            wasm_v128_bitselect(wasm_i32x4_add(pixels, wasm_i32x4_shl(index, 2)), noPixel, plotted);
        const v128_t tileAt = wasm_v128_bitselect(wasm_i32x4_add(tiles, tile), noTile, plotted);
        // The addresses two at a time: a browser takes a 64-bit lane out
        // of a register in one instruction, and the halves apart in plain
        // ones, more cheaply than four 32-bit lanes.
        const std::uint64_t pixels01 = wasm_u64x2_extract_lane(pixelAt, 0);
        const std::uint64_t pixels23 = wasm_u64x2_extract_lane(pixelAt, 1);
        const std::uint64_t tiles01 = wasm_u64x2_extract_lane(tileAt, 0);
        const std::uint64_t tiles23 = wasm_u64x2_extract_lane(tileAt, 1);
        auto plot = [colour](std::uint32_t pixel, std::uint32_t tile) {
            *reinterpret_cast<std::uint32_t*>(pixel) = colour;
            *reinterpret_cast<std::uint8_t*>(tile) = 1;
        };
        plot(static_cast<std::uint32_t>(pixels01), static_cast<std::uint32_t>(tiles01));
        plot(static_cast<std::uint32_t>(pixels01 >> 32), static_cast<std::uint32_t>(tiles01 >> 32));
        plot(static_cast<std::uint32_t>(pixels23), static_cast<std::uint32_t>(tiles23));
        plot(static_cast<std::uint32_t>(pixels23 >> 32), static_cast<std::uint32_t>(tiles23 >> 32));
    }
    plotEach(page, xy, keep, count - i, stride, colour);
}
#endif

constexpr CpuVersion<PlotRun> plotVersions[] = {
#if defined(__x86_64__) || defined(__i386__)
    {"avx2", CpuLevel::avx2, plotRunAvx2},
#endif
#if defined(__wasm_simd128__)
    // A build with WebAssembly's vectors runs only where the browser has them.
    {"wasm-simd128", CpuLevel::portable, plotRunWasmSimd},
#endif
    {"portable", CpuLevel::portable, plotRunPortable},
};
CpuChoice plotRun{plotVersions};

}  // namespace

namespace detail {

const char* usePixelRunVersion(int index) {
    return plotRun.use(index);
}

}  // namespace detail

void drawPixelsWhere(const float* xy, const std::int32_t* keep, std::size_t count,
                     std::size_t stride, Colour colour) {
    if (count == 0 || screen.skipDrawing) return;
    // On the page shown every pixel takes the lock and marks the changed
    // tiles too: the calls one by one are the way there.
    if (!screen.open || detail::workIsVisible()) {
        for (std::size_t i = 0; i < count; ++i) {
            if (keep == nullptr || keep[i * stride] != 0)
                drawPixel(xy[i * stride], xy[i * stride + 1], colour);
        }
        return;
    }
    const detail::Page& page = screen.pages[screen.work];
    plotRun.get()(Target{page.pixels, screen.width, screen.height, page.tiles, screen.tilesWide},
                  xy, keep, count, stride, colour);
}

}  // namespace facility
