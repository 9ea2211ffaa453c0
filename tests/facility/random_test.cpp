// The random sequence: its contract, its pinned numbers, blocks against
// single calls, and every instruction-set version against the others.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "facility/facility.h"
#include "facility/random_block.h"
#include "facility/testing.h"
#include "random_blocks.h"

namespace facility {
namespace {

std::vector<double> calls(double seed, int count) {
    seedRandom(seed);
    std::vector<double> v(count);
    for (double& x : v)
        x = random01();
    return v;
}

TEST(RandomTest, TheSameSeedGivesTheSameSequence) {
    const auto a = calls(12345.678, 1000);
    EXPECT_EQ(calls(12345.678, 1000), a) << "reseeding restarts the sequence";
    EXPECT_NE(calls(12345.679, 1000), a) << "a different seed, a different sequence";
    EXPECT_EQ(calls(0.0, 1000), calls(-0.0, 1000)) << "0 and -0 are the same seed";
    EXPECT_NE(calls(1.0, 1000), calls(2.0, 1000));
}

// Replays and the arena's golden pictures depend on the exact sequence, so
// a faster way of making it must still give these numbers.
TEST(RandomTest, TheSequenceIsPinned) {
    const struct {
        int index;
        std::uint32_t bits;
    } pinned[] = {{0, 1333809438u}, {1, 4134453584u},  {2, 611294529u},   {3, 4287379493u},
                  {4, 2373943490u}, {7, 1035436408u},  {8, 975012264u},   {15, 2688315578u},
                  {16, 372178917u}, {31, 1239705462u}, {32, 2445118729u}, {999, 1392229173u}};
    const std::vector<double> v = calls(1.0, 1000);
    for (const auto& p : pinned)
        EXPECT_EQ(v[p.index] * 4294967296.0, double(p.bits))
            << "number " << p.index << " after seed 1.0";
}

TEST(RandomTest, UniformThirtyTwoBitStepsInZeroToOne) {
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

// Single calls, blocks, looks ahead and skips, mixed as a program might mix
// them, must give the sequence the single calls give alone: a block is the
// next numbers, a look ahead shows them and takes none, a skip takes them.
TEST(RandomTest, BlocksLooksAheadAndSkipsFollowTheSingleCalls) {
    struct Step {
        char what;  // 'c' calls, 'b' block, 'p' look ahead, 'j' as jitters, 's' skip
        int count;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"OneBlockFromTheStart", {{'b', 1000}}},
        {"BlocksOfOddSizes",
         {{'b', 1}, {'b', 7}, {'b', 9}, {'b', 3}, {'b', 0}, {'b', 17}, {'b', 64}}},
        {"CallsThenABlockInsideAPage",
         {{'c', 3}, {'b', 30}, {'c', 2}, {'b', 1}, {'c', 1}, {'b', 8}}},
        {"BlockEndingOnAPageEdgeThenCalls", {{'b', 32}, {'c', 4}, {'b', 28}, {'c', 9}}},
        {"LookAheadThenSkipFewer",
         {{'c', 5}, {'p', 768}, {'s', 750}, {'p', 11}, {'s', 0}, {'c', 3}, {'p', 40}, {'s', 40}}},
        {"SkipAcrossPagesThenCalls",
         {{'s', 31}, {'c', 2}, {'s', 64}, {'c', 1}, {'s', 1}, {'c', 40}}},
        {"CallsPastHalfAPageThenJumps",
         {{'c', 20},
          {'b', 5},
          {'c', 30},
          {'s', 3},
          {'c', 30},
          {'p', 9},
          {'c', 40},
          {'b', 33},
          {'c', 17},
          {'s', 40},
          {'c', 64}}},
        {"LookAheadInsideAPage", {{'c', 1}, {'p', 5}, {'b', 5}, {'p', 3}, {'c', 3}}},
        {"JittersAsTheFountainTakesThem",
         {{'c', 5}, {'j', 768}, {'s', 750}, {'j', 11}, {'c', 3}, {'j', 40}, {'s', 40}, {'j', 7}}},
    };
    for (const auto& c : cases) {
        int total = 0;
        for (const Step& s : c.steps)
            total += s.what == 'p' || s.what == 'j' ? 0 : s.count;
        const std::vector<double> want = calls(7.25, total + 40);
        seedRandom(7.25);
        int at = 0;
        for (const Step& s : c.steps) {
            std::vector<double> got(s.count);
            switch (s.what) {
                case 'c':
                    for (double& x : got)
                        x = random01();
                    break;
                case 'b':
                    // A block as the fountain takes one: looked at, then taken.
                    random01Peek(got.data(), got.size());
                    random01Skip(got.size());
                    break;
                case 'p':
                    random01Peek(got.data(), got.size());
                    break;
                case 'j':
                    // The jitters of the numbers, looked at and left.
                    random01PeekJitter(got.data(), got.size());
                    for (double& x : got)
                        x = (x + 1.0) / 2.0;
                    break;
                case 's':
                    random01Skip(got.size());
                    break;
            }
            if (s.what != 's') {
                EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin() + at))
                    << c.name << ": '" << s.what << "' of " << s.count << " at number " << at;
            }
            if (s.what != 'p' && s.what != 'j') at += s.count;
        }
        EXPECT_EQ(random01(), want[at]) << c.name << ": the sequence goes on where it should";
    }
}

// The portable version is the definition; every version this processor can
// run must give its numbers bit for bit, at any start and length.
TEST(RandomTest, EveryInstructionSetVersionGivesTheSameNumbers) {
    std::vector<const CpuVersion<detail::FillGroups>*> versions;
    while (const auto* v = detail::fillGroups.runnable(static_cast<int>(versions.size())))
        versions.push_back(v);
    const int n = static_cast<int>(versions.size());
    ASSERT_GE(n, 1) << "at least the portable version";
    EXPECT_EQ(std::string(versions[n - 1]->name), "portable") << "the last resort";
    const std::uint64_t keys[] = {0, 1, 0x8000000000000000u, 0xffffffffffffffffu,
                                  detail::mix64(12345)};
    const std::uint64_t firsts[] = {0, 1, 12345, 0x1fffffffffffffffu};
    for (std::uint64_t key : keys) {
        for (std::uint64_t first : firsts) {
            for (std::size_t groups :
                 {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{37}}) {
                std::vector<double> want(groups * detail::groupSize);
                detail::fillGroupsPortable(want.data(), key, first, groups, detail::Form::unit);
                std::vector<double> wantJitters(want.size());
                for (std::size_t i = 0; i < want.size(); ++i)
                    wantJitters[i] = 2.0 * want[i] - 1.0;
                for (int v = 0; v < n; ++v) {
                    std::vector<double> got(want.size(), -1.0);
                    versions[v]->fn(got.data(), key, first, groups, detail::Form::unit);
                    EXPECT_EQ(got, want) << versions[v]->name << ", key " << key << ", group "
                                         << first << ", " << groups << " groups";
                    versions[v]->fn(got.data(), key, first, groups, detail::Form::jitter);
                    EXPECT_EQ(got, wantJitters)
                        << versions[v]->name << " as jitters, key " << key << ", group " << first
                        << ", " << groups << " groups";
                }
            }
        }
    }
}

}  // namespace
}  // namespace facility
