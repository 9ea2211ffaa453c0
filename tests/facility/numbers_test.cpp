// The text of numbers and the random sequence.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "facility/facility.h"

namespace facility {
namespace {

TEST(FormatInt, DecimalWithASignOnlyForNegatives) {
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

TEST(FormatSingle, SevenSignificantDigitsWithoutAFinalPoint) {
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

TEST(Random, TheSameSeedGivesTheSameSequence) {
    auto run = [](double seed) {
        seedRandom(seed);
        std::vector<double> v(1000);
        for (double& x : v)
            x = random01();
        return v;
    };
    const auto a = run(12345.678);
    EXPECT_EQ(run(12345.678), a) << "reseeding restarts the sequence";
    EXPECT_NE(run(12345.679), a) << "a different seed, a different sequence";
    EXPECT_EQ(run(0.0), run(-0.0)) << "0 and -0 are the same seed";
    EXPECT_NE(run(1.0), run(2.0));
}

// Replays and the arena's golden pictures depend on the exact sequence, so
// a faster way of making it must still give these numbers.
TEST(Random, TheSequenceIsPinned) {
    const struct {
        int index;
        std::uint32_t bits;
    } pinned[] = {{0, 875834047u},   {1, 348908357u},   {2, 3301233172u},
                  {15, 46387478u},   {16, 335419009u},  {17, 3170490527u},
                  {31, 4267005019u}, {32, 3891898294u}, {999, 3658293940u}};
    seedRandom(1.0);
    int at = 0;
    for (const auto& p : pinned) {
        double x = 0;
        while (at <= p.index) {
            x = random01();
            ++at;
        }
        EXPECT_EQ(x * 4294967296.0, double(p.bits)) << "number " << p.index << " after seed 1.0";
    }
}

TEST(Random, UniformThirtyTwoBitStepsInZeroToOne) {
    seedRandom(42);
    const int n = 200000;
    double sum = 0;
    int buckets[16] = {};
    for (int i = 0; i < n; ++i) {
        const double x = random01();
        ASSERT_GE(x, 0.0);
        ASSERT_LT(x, 1.0);
        ASSERT_EQ(x * 4294967296.0, std::floor(x * 4294967296.0)) << x << " is not k / 2^32";
        sum += x;
        ++buckets[int(x * 16)];
    }
    EXPECT_NEAR(sum / n, 0.5, 0.005) << "mean of a uniform variable";
    for (int b = 0; b < 16; ++b)
        EXPECT_NEAR(buckets[b], n / 16.0, 5 * std::sqrt(n / 16.0)) << "bucket " << b;
}

}  // namespace
}  // namespace facility
