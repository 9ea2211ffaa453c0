// The text of numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "facility/facility.h"

namespace facility {
namespace {

TEST(FormatIntTest, DecimalWithASignOnlyForNegatives) {
    const struct {
        std::int32_t value;
        const char* text;
    } cases[] = {{0, "0"},
                 {7, "7"},
                 {-7, "-7"},
                 {680, "680"},
                 {std::numeric_limits<std::int32_t>::max(), "2147483647"},
                 {std::numeric_limits<std::int32_t>::min(), "-2147483648"}};
    for (const auto& c : cases) {
        const NumberText t = formatInt(c.value);
        EXPECT_EQ(std::string(t.view()), c.text) << "value " << c.value;
        EXPECT_EQ(std::strlen(t.chars), std::size_t(t.length)) << "ends in a NUL after the text";
    }
}

TEST(FormatSingleTest, SevenSignificantDigitsWithoutAFinalPoint) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        float value;
        const char* text;
    } cases[] = {
        {"whole", 1000, "1000"},
        {"a half", 1000.5f, "1000.5"},
        {"a tenth that is not exact", 0.4f, "0.4"},
        {"negative", -0.2f, "-0.2"},
        {"zero", 0, "0"},
        {"negative zero", -0.0f, "-0"},
        {"the camera's start", 680, "680"},
        {"pi", 3.14159265f, "3.141593"},
        {"seven digits", 1234567, "1234567"},
        {"eight digits become an exponent", 12345678, "1.234568e+07"},
        {"big", 1e10f, "1e+10"},
        {"small", 1.5e-7f, "1.5e-07"},
        {"smallest normal digits kept", 0.0001f, "0.0001"},
        {"largest", std::numeric_limits<float>::max(), "3.402823e+38"},
        {"subnormal", std::numeric_limits<float>::denorm_min(), "1.401298e-45"},
        {"NaN", nan, "nan"},
        {"NaN with the sign bit", -nan, "nan"},
        {"infinity", inf, "inf"},
        {"minus infinity", -inf, "-inf"},
    };
    for (const auto& c : cases) {
        const NumberText t = formatSingle(c.value);
        EXPECT_EQ(std::string(t.view()), c.text) << c.name;
        EXPECT_EQ(std::strlen(t.chars), std::size_t(t.length)) << c.name;
    }
}

// The text may be made another way than by printf, but it is printf's: a
// sweep over the floats' bit patterns, every sign, exponent and a spread of
// digits, against %.7g of the value widened to double.
TEST(FormatSingleTest, IsPrintfsTextAcrossTheFloats) {
    int compared = 0;
    for (std::uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 40503) {
        float value;
        const auto pattern = static_cast<std::uint32_t>(bits);
        std::memcpy(&value, &pattern, sizeof value);
        if (std::isnan(value)) continue;
        char expected[32];
        std::snprintf(expected, sizeof expected, "%.7g", static_cast<double>(value));
        const NumberText t = formatSingle(value);
        ASSERT_EQ(std::string(t.view()), expected) << "bits 0x" << std::hex << pattern;
        ++compared;
    }
    EXPECT_GT(compared, 100000) << "the sweep reached the floats";
}

}  // namespace
}  // namespace facility
