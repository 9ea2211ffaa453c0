// Filling runs of pixels with one colour.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cwchar>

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

}  // namespace facility::detail
