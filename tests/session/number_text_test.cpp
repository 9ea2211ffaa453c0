// The number text, and its portable versions for a C++ library without the
// floating-point <charconv>, against the standard library's <charconv>, which
// the native build has: they must agree byte for byte.
#include "number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// The plain to_chars overload gives the shortest text that reads back as v, 0.1 and not
// 0.100000001. It writes no terminator, so the returned ptr alone marks the end. The longest such
// text, like -1.17549435e-38, has 15 characters.
std::string viaToChars(float v) {
    char buffer[32];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
}

// Each writer under test, with a name for the messages.
struct Writer {
    const char* name;
    // Returns how many characters it wrote; via() takes its string's length from that count and
    // looks for no terminating zero.
    int (*write)(char*, float);
};
const std::vector<Writer>& writers() {
    static const std::vector<Writer> all = {
        {"writeShortest", replay::writeShortest},
#if REPLAY_PORTABLE_NUMBER_TEXT
        {"portable::writeShortest", replay::portable::writeShortest},
#endif
    };
    return all;
}

std::string via(const Writer& writer, float v) {
    char buffer[32];
    return std::string(buffer, static_cast<std::size_t>(writer.write(buffer, v)));
}

// Every finite single worth a look: both signs of zero, the subnormals'
// ends, powers of two and of ten with their neighbours, whole numbers that
// switch between fixed and exponent notation, the largest.
std::vector<float> edgeSingles() {
    std::vector<float> values = {0.0f, FLT_MIN,     FLT_MAX,     FLT_TRUE_MIN, 0.1f,       0.2f,
                                 0.3f, 1.0f / 3.0f, 199.999985f, 16777216.0f,  16777217.0f};
    // 2^-149 is the smallest subnormal and 2^127 the largest finite power of two, so ldexp neither
    // vanishes nor overflows here.
    for (int e = -149; e <= 127; ++e)
        values.push_back(std::ldexp(1.0f, e));
    // Going through text picks the single nearest each power of ten. 1e-45 is about 0.7 of the
    // smallest subnormal and rounds up to it, so even the lowest exponent gives a nonzero value.
    for (int e = -45; e <= 38; ++e) {
        float p = std::strtof(("1e" + std::to_string(e)).c_str(), nullptr);
        if (p != 0.0f && std::isfinite(p)) values.push_back(p);
    }
    // Gives 1, 17, 177, 1777 and so on up to twelve digits, rounded to the nearest single once
    // past 2^24.
    for (float w = 1; w < 1e12f; w = w * 10 + 7)
        values.push_back(w);
    std::vector<float> all;
    for (float v : values) {
        // Stepping up from FLT_MAX gives infinity, which is skipped; stepping from 0 towards 0
        // stays at 0. The negated copy is what adds -0, whose text must keep its sign.
        for (float x : {std::nextafter(v, 0.0f), v, std::nextafter(v, INFINITY)}) {
            if (!std::isfinite(x)) continue;
            all.push_back(x);
            all.push_back(-x);
        }
    }
    return all;
}

TEST(WriteShortestTest, MatchesToCharsOnEdgeSingles) {
    for (const Writer& writer : writers()) {
        for (float v : edgeSingles()) {
            ASSERT_EQ(via(writer, v), viaToChars(v)) << writer.name << ", single with bits 0x"
                                                     << std::hex << std::bit_cast<std::uint32_t>(v);
        }
    }
}

TEST(WriteShortestTest, MatchesToCharsOnRandomBits) {
    for (const Writer& writer : writers()) {
        // Seeded inside the writer loop, so each writer meets the same values and a failure comes
        // back on the next run.
        std::mt19937 bits(20240613);
        int tried = 0;
        while (tried < 300000) {
            // The engine's result type may be wider than 32 bits, and bit_cast needs equal sizes,
            // hence the inner cast. One pattern in 256 is an infinity or a NaN; those are drawn
            // again without counting as tried.
            float v = std::bit_cast<float>(static_cast<std::uint32_t>(bits()));
            if (!std::isfinite(v)) continue;
            ++tried;
            ASSERT_EQ(via(writer, v), viaToChars(v)) << writer.name << ", single with bits 0x"
                                                     << std::hex << std::bit_cast<std::uint32_t>(v);
        }
    }
}

TEST(WriteShortestTest, MatchesToCharsOnGameRanges) {
    // Positions, speeds and inertias of the games: small numbers with few
    // digits, where a fixed/exponent choice or a tie would show.
    for (const Writer& writer : writers()) {
        std::mt19937 bits(7);
        std::uniform_real_distribution<float> within(-2500.0f, 2500.0f);
        for (int i = 0; i < 200000; ++i) {
            float v = within(bits);
            ASSERT_EQ(via(writer, v), viaToChars(v)) << writer.name << ", single " << v;
            // Rounds to the nearest eighth: 0.3 becomes 2.4, then 2, then 0.25. Such values need
            // at most three decimals, and small negative ones become -0.
            float q = std::round(v * 8) / 8;
            ASSERT_EQ(via(writer, q), viaToChars(q)) << writer.name << ", single " << q;
        }
    }
}

TEST(ReadDoubleTest, MatchesFromChars) {
    // Several texts sit at a rounding limit. 1.7976931348623159e308 is past the halfway point
    // above the largest double and overflows; 2.4703282292062328e-324 is just over half the
    // smallest subnormal and rounds up to it. 9007199254740993 is 2^53 + 1, a tie that goes to the
    // even 9007199254740992.
    const char* texts[] = {"0",
                           "-0",
                           "1",
                           "-1",
                           "0.5",
                           "1e308",
                           "1.7976931348623157e308",
                           "1.7976931348623159e308",
                           "1e309",
                           "-1e309",
                           "4.9e-324",
                           "2.4703282292062328e-324",
                           "2e-324",
                           "1e-400",
                           "0e999999",
                           "2.2250738585072011e-308",
                           "123.456",
                           ".5",
                           "5.",
                           "0.1e1",
                           "1E+2",
                           "9007199254740993",
                           "3.14159265358979323846264338327950288",
                           "00000000000000000000000000000001.5e-0000000000000000000001"};
    for (const char* text : texts) {
        std::string_view s(text);
        double want = -7.0, got = -7.0;
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), want);
        // from_chars is content with a valid prefix, so the end pointer must also show that the
        // whole text was used.
        bool wantOk = ec == std::errc() && end == s.data() + s.size() && std::isfinite(want);
        if (!wantOk) want = -7.0;
        bool gotOk = replay::readDouble(s, got);
        EXPECT_EQ(gotOk, wantOk) << "accepting '" << text << "'";
        // Compared as bits because == takes 0 and -0 for equal.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want))
            << "value of '" << text << "'";
#if REPLAY_PORTABLE_NUMBER_TEXT
        double portable = -7.0;
        EXPECT_EQ(replay::portable::readDouble(s, portable), wantOk)
            << "portable, accepting '" << text << "'";
        EXPECT_EQ(std::bit_cast<std::uint64_t>(portable), std::bit_cast<std::uint64_t>(want))
            << "portable, value of '" << text << "'";
#endif
    }
}

TEST(ReadInt32Test, MatchesFromChars) {
    const char* texts[] = {"0",
                           "-0",
                           "7",
                           "-7",
                           "2147483647",
                           "2147483648",
                           "-2147483648",
                           "-2147483649",
                           "99999999999999999999",
                           "",
                           "-",
                           "1x",
                           "+1",
                           " 1",
                           "0001"};
    for (const char* text : texts) {
        std::string_view s(text);
        std::int32_t want = -7, got = -7;
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), want);
        bool wantOk = ec == std::errc() && end == s.data() + s.size() && !s.empty() &&
                      s[0] != ' ' && s[0] != '+';
        // For 1x, from_chars stores 1 and stops at the x. The text counts as rejected, and a
        // rejecting reader must leave its output alone, so the expected value goes back to -7.
        if (!wantOk) want = -7;
        EXPECT_EQ(replay::readInt32(s, got), wantOk) << "accepting '" << text << "'";
        EXPECT_EQ(got, want) << "value of '" << text << "'";
    }
}

TEST(WriteInt64Test, MatchesToChars) {
    for (std::int64_t v : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{42}, INT64_MIN,
                           INT64_MAX, std::int64_t{-2147483648LL}}) {
        // The longest text, INT64_MIN, takes 20 characters with its sign.
        char want[24], got[24];
        std::string w(want, std::to_chars(want, want + sizeof want, v).ptr);
        EXPECT_EQ(std::string(got, static_cast<std::size_t>(replay::writeInt64(got, v))), w)
            << "integer " << v;
    }
}

}  // namespace
