#include "number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <version>

#if REPLAY_PORTABLE_NUMBER_TEXT
#define FMT_HEADER_ONLY
#include <fmt/format.h>

#include <cerrno>
#endif

namespace replay {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Index just past a run of digits starting at i.
std::size_t skipDigits(std::string_view text, std::size_t i) {
    while (i < text.size() && isDigit(text[i]))
        ++i;
    return i;
}

}  // namespace

bool parseInt(std::string_view text, std::int32_t& value) {
    std::size_t i = (!text.empty() && text[0] == '-') ? 1 : 0;
    if (i == text.size() || skipDigits(text, i) != text.size()) return false;
    return readInt32(text, value);
}

bool parseSeed(std::string_view text, double& value) {
    // A plain number parser alone would also take "inf", "nan" and hex-like forms.
    std::size_t i = (!text.empty() && text[0] == '-') ? 1 : 0;
    std::size_t afterWhole = skipDigits(text, i);
    std::size_t digits = afterWhole - i;
    i = afterWhole;
    if (i < text.size() && text[i] == '.') {
        std::size_t afterFraction = skipDigits(text, i + 1);
        digits += afterFraction - (i + 1);
        i = afterFraction;
    }
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t afterExponent = skipDigits(text, i);
        if (afterExponent == i) return false;
        i = afterExponent;
    }
    if (i != text.size()) return false;
    return readDouble(text, value);
}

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

int writeInt64(char* out, std::int64_t value) {
    return static_cast<int>(std::to_chars(out, out + 24, value).ptr - out);
}

#if defined(__cpp_lib_to_chars)

bool readDouble(std::string_view text, double& value) {
    double parsed = 0.0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

int writeShortest(char* out, float value) {
    return static_cast<int>(std::to_chars(out, out + 32, value).ptr - out);
}

#else

bool readDouble(std::string_view text, double& value) {
    return portable::readDouble(text, value);
}

int writeShortest(char* out, float value) {
    return portable::writeShortest(out, value);
}

#endif

#if REPLAY_PORTABLE_NUMBER_TEXT

namespace portable {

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

int writeShortest(char* out, float value) {
    int n = 0;
    if (std::signbit(value)) out[n++] = '-';
    value = std::fabs(value);
    if (value == 0.0f) {
        out[n++] = '0';
        return n;
    }
    // fmt's plain "{}" writes the shortest digits that read back, in fixed or
    // exponent notation by its own rule; take the digits and the exponent of
    // the first one from that text.
    char text[40];
    auto written = fmt::format_to_n(text, sizeof text - 1, "{}", value);
    *written.out = '\0';
    char digits[16];
    int count = 0;
    int pointAt = -1;  // digits before the '.', when there is one
    bool leading = true;
    int leadingZeros = 0;  // zeros after the '.' before the first digit
    const char* p = text;
    for (; *p != '\0' && *p != 'e'; ++p) {
        if (*p == '.') {
            pointAt = count;
        } else if (leading && *p == '0') {
            if (pointAt >= 0) ++leadingZeros;
        } else {
            leading = false;
            digits[count++] = *p;
        }
    }
    int e = *p == 'e' ? std::atoi(p + 1) : 0;
    if (pointAt < 0) pointAt = count;
    e += pointAt > 0 ? pointAt - 1 : -leadingZeros - 1;
    while (count > 1 && digits[count - 1] == '0')
        --count;

    int absExponent = e < 0 ? -e : e;
    int scientificLength = count + (count > 1 ? 1 : 0) + 2 + (absExponent >= 100 ? 3 : 2);
    int fixedLength = e >= 0 ? (count > e + 1 ? count + 1 : e + 1) : 2 + (-e - 1) + count;
    if (fixedLength <= scientificLength) {
        if (e >= count - 1) {
            // A whole number in fixed notation is written exactly, its last
            // places not zeros but the value's own digits. Fixed wins only
            // up to about 10^13, well inside 64 bits.
            auto whole = static_cast<std::uint64_t>(value);
            return static_cast<int>(std::to_chars(out + n, out + 32, whole).ptr - out);
        }
        if (e >= 0) {
            for (int i = 0; i <= e || i < count; ++i) {
                if (i == e + 1) out[n++] = '.';
                out[n++] = i < count ? digits[i] : '0';
            }
        } else {
            out[n++] = '0';
            out[n++] = '.';
            for (int i = 0; i < -e - 1; ++i)
                out[n++] = '0';
            for (int i = 0; i < count; ++i)
                out[n++] = digits[i];
        }
        return n;
    }
    out[n++] = digits[0];
    if (count > 1) {
        out[n++] = '.';
        for (int i = 1; i < count; ++i)
            out[n++] = digits[i];
    }
    out[n++] = 'e';
    out[n++] = e < 0 ? '-' : '+';
    if (absExponent >= 100) out[n++] = static_cast<char>('0' + absExponent / 100);
    out[n++] = static_cast<char>('0' + absExponent / 10 % 10);
    out[n++] = static_cast<char>('0' + absExponent % 10);
    return n;
}

}  // namespace portable

#endif

}  // namespace replay
