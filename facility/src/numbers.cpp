// The text of numbers, written into the returned value itself.
#include <charconv>
#include <cmath>
#include <cstdio>

#include "facility/facility.h"

namespace facility {

NumberText formatInt(std::int32_t value) {
    NumberText text{};
    const auto written = std::to_chars(text.chars, text.chars + sizeof text.chars - 1, value);
    text.length = static_cast<int>(written.ptr - text.chars);
    return text;
}

// %.7g never ends in "." and writes exponents as "1e+10" / "1.5e-07". Its
// NaN text carries the sign bit ("-nan"), which no program means to show:
// every NaN is written "nan". Infinities are "inf" and "-inf".
NumberText formatSingle(float value) {
    NumberText text{};
    const double wide = value;
    if (std::isnan(wide)) {
        text.length = std::snprintf(text.chars, sizeof text.chars, "nan");
        return text;
    }
#if defined(__cpp_lib_to_chars)
    // The same text as %.7g, without printf's arbitrary-precision digits:
    // the arena writes numbers on every frame.
    const auto written = std::to_chars(text.chars, text.chars + sizeof text.chars - 1, wide,
                                       std::chars_format::general, 7);
    text.length = written.ec == std::errc{} ? static_cast<int>(written.ptr - text.chars) : 0;
#else
    const int n = std::snprintf(text.chars, sizeof text.chars, "%.7g", wide);
    // The longest, "-1.234568e+38", is well inside the buffer; a cut text
    // would still end inside it.
    text.length = n < 0 ? 0 : (n < int(sizeof text.chars) ? n : int(sizeof text.chars) - 1);
#endif
    return text;
}

}  // namespace facility
