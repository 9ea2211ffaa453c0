// Filling runs of pixels with one colour, and copying them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace facility::detail {

// Where wchar_t is 32 bits, the C library's wmemset is a vectorised fill of
// 32-bit values as fast as memset; a plain loop is not, without wider
// instructions than the build may assume.
inline void fillPixels(std::uint32_t* to, std::size_t count, std::uint32_t colour) {
    if constexpr (sizeof(wchar_t) == sizeof(std::uint32_t)) {
        std::wmemset(reinterpret_cast<wchar_t*>(to), static_cast<wchar_t>(colour), count);
    } else {
        std::fill_n(to, count, colour);
    }
}

// Below this many pixels a run is filled or copied inline: a call into the
// C library costs more than a few 16-byte stores (two a tile's row).
inline constexpr std::size_t shortPixelRun = 128;

inline void fillPixelRun(std::uint32_t* to, std::size_t n, std::uint32_t colour) {
    if (n >= shortPixelRun) {
        fillPixels(to, n, colour);
        return;
    }
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i c = _mm_set1_epi32(static_cast<int>(colour));
    for (; i + 8 <= n; i += 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), c);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 4), c);
    }
#endif
    for (; i < n; ++i)
        to[i] = colour;
}

inline void copyPixels(std::uint32_t* to, const std::uint32_t* from, std::size_t n) {
    if (n >= shortPixelRun) {
        std::memcpy(to, from, n * sizeof(std::uint32_t));
        return;
    }
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= n; i += 8) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), p);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 4), q);
    }
#endif
    for (; i < n; ++i)
        to[i] = from[i];
}

}  // namespace facility::detail
