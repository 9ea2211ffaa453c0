#include "number_text.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace replay {

bool readInt32(std::string_view text, std::int32_t& value) {
    bool negative = !text.empty() && text[0] == '-';
    std::size_t i = negative ? 1 : 0;
    if (i == text.size()) return false;
    // Magnitudes up to 2^31 fit; the sign decides whether 2^31 itself does.
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return false;
        magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
        if (magnitude > (std::uint64_t{1} << 31)) return false;
    }
    if (!negative && magnitude == (std::uint64_t{1} << 31)) return false;
    value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                     : static_cast<std::int32_t>(magnitude);
    return true;
}

bool readDouble(std::string_view text, double& value) {
    // strtod rounds correctly in the C libraries we use; the text carries no
    // locale-dependent characters, having been checked before.
    std::string copy(text);
    errno = 0;
    char* end = nullptr;
    double parsed = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size()) return false;
    // Overflow comes back as an infinity; a result too small for any double
    // (a non-zero text read as zero) is out of range too.
    if (!std::isfinite(parsed)) return false;
    if (errno == ERANGE && parsed == 0.0) {
        for (char c : copy) {
            if (c == 'e' || c == 'E') break;
            if (c >= '1' && c <= '9') return false;
        }
    }
    value = parsed;
    return true;
}

namespace {

// The digits and exponent of `value` (> 0) rounded to `precision`
// significant digits: value ~ 0.d1d2d3... x 10^(exponent + 1).
struct Digits {
    char digits[48];
    int count;
    int exponent;  // of the first digit
};

Digits roundTo(float value, int precision) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*e", precision - 1, static_cast<double>(value));
    Digits d{};
    const char* p = text;
    for (; *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9') d.digits[d.count++] = *p;
    }
    d.exponent = std::atoi(p + 1);
    return d;
}

float readBack(const Digits& d) {
    char text[40];
    std::snprintf(text, sizeof text, "%.*se%d", d.count, d.digits, d.exponent - d.count + 1);
    return std::strtof(text, nullptr);
}

// The digits one unit of the last place away, up or down; false when that
// changes the count of digits (999 up, 100 down).
bool step(Digits& d, int by) {
    int i = d.count - 1;
    if (by > 0) {
        while (i >= 0 && d.digits[i] == '9')
            d.digits[i--] = '0';
        if (i < 0) return false;
        ++d.digits[i];
    } else {
        while (i >= 0 && d.digits[i] == '0')
            d.digits[i--] = '9';
        if (i < 0 || (i == 0 && d.digits[0] == '1')) return false;
        --d.digits[i];
    }
    return true;
}

// The shortest digits that read back as `value` (> 0): of those of one
// length, the nearest to the value. The nearest of each length is tried
// first; when it misses, only its neighbour on the far side of the value can
// still hit, because the other one is farther away on the side already missed.
Digits shortestDigits(float value) {
    for (int precision = 1; precision < 9; ++precision) {
        Digits nearest = roundTo(value, precision);
        if (readBack(nearest) == value) return nearest;
        // On which side of the value the nearest lies, from forty digits of
        // the value, more than a single's distance to any short decimal needs.
        Digits finer = roundTo(value, 40);
        bool roundedUp = nearest.exponent > finer.exponent;
        if (nearest.exponent == finer.exponent) {
            for (int i = 0; i < finer.count; ++i) {
                char c = i < nearest.count ? nearest.digits[i] : '0';
                if (c != finer.digits[i]) {
                    roundedUp = c > finer.digits[i];
                    break;
                }
            }
        }
        Digits other = nearest;
        if (step(other, roundedUp ? -1 : 1) && readBack(other) == value) return other;
    }
    return roundTo(value, 9);  // nine digits always read back
}

}  // namespace

int writeShortest(char* out, float value) {
    int n = 0;
    if (std::signbit(value)) out[n++] = '-';
    value = std::fabs(value);
    if (value == 0.0f) {
        out[n++] = '0';
        return n;
    }
    Digits d = shortestDigits(value);
    while (d.count > 1 && d.digits[d.count - 1] == '0')
        --d.count;
    int e = d.exponent;
    int absExponent = e < 0 ? -e : e;
    int scientificLength = d.count + (d.count > 1 ? 1 : 0) + 2 + (absExponent >= 100 ? 3 : 2);
    int fixedLength = e >= 0 ? (d.count > e + 1 ? d.count + 1 : e + 1) : 2 + (-e - 1) + d.count;
    if (fixedLength <= scientificLength) {
        if (e >= d.count - 1) {
            // A whole number in fixed notation is written exactly, its
            // last places not zeros but the value's own digits.
            return n + std::snprintf(out + n, 32 - n, "%.0f", static_cast<double>(value));
        }
        if (e >= 0) {
            for (int i = 0; i <= e || i < d.count; ++i) {
                if (i == e + 1) out[n++] = '.';
                out[n++] = i < d.count ? d.digits[i] : '0';
            }
        } else {
            out[n++] = '0';
            out[n++] = '.';
            for (int i = 0; i < -e - 1; ++i)
                out[n++] = '0';
            for (int i = 0; i < d.count; ++i)
                out[n++] = d.digits[i];
        }
        return n;
    }
    out[n++] = d.digits[0];
    if (d.count > 1) {
        out[n++] = '.';
        for (int i = 1; i < d.count; ++i)
            out[n++] = d.digits[i];
    }
    n += std::snprintf(out + n, 8, "e%c%02d", e < 0 ? '-' : '+', absExponent);
    return n;
}

int writeInt64(char* out, std::int64_t value) {
    return std::snprintf(out, 24, "%lld", static_cast<long long>(value));
}

}  // namespace replay
