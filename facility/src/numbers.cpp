// The text of numbers, written into the returned value itself.
#include <cmath>
#include <cstdio>

#include "facility/facility.h"

namespace facility {

NumberText formatInt(std::int32_t value) {
    NumberText text{};
    const int n = std::snprintf(text.chars, sizeof text.chars, "%ld", static_cast<long>(value));
    text.length = n < 0 ? 0 : n;
    return text;
}

// %.7g never ends in "." and writes exponents as "1e+10" / "1.5e-07". Its
// NaN text carries the sign bit ("-nan"), which no program means to show:
// every NaN is written "nan". Infinities are "inf" and "-inf".
NumberText formatSingle(float value) {
    NumberText text{};
    const double wide = value;
    const int n = std::isnan(wide) ? std::snprintf(text.chars, sizeof text.chars, "nan")
                                   : std::snprintf(text.chars, sizeof text.chars, "%.7g", wide);
    // The longest, "-1.234568e+38", is well inside the buffer; a cut text
    // would still end inside it.
    text.length = n < 0 ? 0 : (n < int(sizeof text.chars) ? n : int(sizeof text.chars) - 1);
    return text;
}

}  // namespace facility
