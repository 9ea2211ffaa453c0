// seedRandom and random01: SplitMix64 in counter form (random_blocks.h).
//
// Number n of a sequence is a mix of the seed's key and n alone, with no
// chain from one number to the next, so numbers are made eight at a time in
// vector registers, and a block of them can be looked at before it is taken.
// The generator was chosen by measurement against Philox4x32-10, the other
// counter-based generator with a clean record: both are reported to pass
// TestU01's BigCrush (SplitMix64 by Steele, Lea and Flood, 2014; Philox by
// Salmon, Moraes, Dror and Shaw, 2011). SplitMix64 spends two 64-bit
// multiplies on two numbers, Philox4x32-10 ten rounds of two 32-bit ones on
// four: with AVX2, 30000 numbers took about 12 us against 35 us.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "facility/facility.h"
#include "facility/random_block.h"
#include "facility/testing.h"
#include "random_blocks.h"

namespace facility {
namespace {

using detail::Form;
using detail::groupSize;

// random01 hands out numbers made ahead, a page of four groups at a time:
// enough to spread the cost of a call into the vector code over many
// numbers. Halfway through a page it makes the next one, so that a page is
// ready before it is needed and its making never holds up the numbers.
constexpr std::size_t pageSize = 4 * groupSize;
constexpr std::size_t halfway = pageSize / 2;

struct Generator {
    std::uint64_t key;
    std::uint64_t next;  // index of the next number
    // When aheadMade, pages[current] is the page of 32 numbers next is in
    // (while next % 32 is not 0); when followingReady, the other one is the
    // page after it. A jump leaves the page to be made by the next call of
    // random01 that needs it: a program taking its numbers in blocks has
    // no use for it.
    int current;
    bool aheadMade;
    bool followingReady;
    double pages[2][pageSize];

    double* ahead() { return pages[current]; }
    double* following() { return pages[current ^ 1]; }
};

// The group fill of the version chosen for this processor; the pages that
// random01 hands out hold the numbers themselves.
void fill(double* out, std::uint64_t key, std::uint64_t first, std::size_t groups,
          Form form = Form::unit) {
    detail::fillGroups.get()(out, key, first, groups, form);
}

constexpr std::uint64_t keyOf(std::uint64_t seedBits) {
    return detail::mix64(seedBits + detail::golden);
}

// Seed 0 until the program seeds.
Generator generator{keyOf(0), 0, 0, false, false, {}};

std::uint64_t firstGroupOfPage(std::uint64_t index) {
    return (index - index % pageSize) / groupSize;
}

// Makes the page of numbers that number `next` is in.
[[gnu::noinline]] void fillAhead(Generator& g) {
    fill(g.ahead(), g.key, firstGroupOfPage(g.next), pageSize / groupSize);
    g.aheadMade = true;
}

[[gnu::noinline]] void startPage(Generator& g) {
    if (g.followingReady) {
        g.current ^= 1;
        g.aheadMade = true;
        g.followingReady = false;
    } else {
        fillAhead(g);
    }
}

[[gnu::noinline]] void makeFollowing(Generator& g) {
    fill(g.following(), g.key, firstGroupOfPage(g.next) + pageSize / groupSize,
         pageSize / groupSize);
    g.followingReady = true;
}

// After a jump of next from `from`: within one page everything made ahead
// still holds; otherwise both pages are left to be made again.
void settle(Generator& g, std::uint64_t from) {
    if (from % pageSize != 0 && from / pageSize == g.next / pageSize) return;
    g.aheadMade = false;
    g.followingReady = false;
}

}  // namespace

void seedRandom(double seed) {
    // 0.0 and -0.0 are the same seed.
    std::uint64_t bits = 0;
    if (seed != 0.0) std::memcpy(&bits, &seed, sizeof bits);
    Generator& g = generator;
    g.key = keyOf(bits);
    g.next = 0;
    g.aheadMade = false;
    g.followingReady = false;
}

double random01() {
    Generator& g = generator;
    const std::size_t at = g.next % pageSize;
    if (at == 0) {
        startPage(g);
    } else if (!g.aheadMade) {
        fillAhead(g);
    } else if (at == halfway && !g.followingReady) {
        makeFollowing(g);
    }
    ++g.next;
    return g.ahead()[at];
}

namespace {

// Numbers are made straight into place a group at a time, whatever random01
// has made ahead: the rest of the group next is in, whole groups, and the
// start of the group after.
void peek(double* out, std::size_t count, Form form) {
    const Generator& g = generator;
    std::uint64_t at = g.next;
    if (count > 0 && at % groupSize != 0) {
        double group[groupSize];
        fill(group, g.key, at / groupSize, 1, form);
        const std::size_t from = at % groupSize;
        const std::size_t n = std::min(count, groupSize - from);
        std::memcpy(out, group + from, n * sizeof(double));
        out += n;
        at += n;
        count -= n;
    }
    const std::size_t whole = count - count % groupSize;
    if (whole > 0) {
        fill(out, g.key, at / groupSize, whole / groupSize, form);
        out += whole;
        at += whole;
        count -= whole;
    }
    if (count > 0) {
        double group[groupSize];
        fill(group, g.key, at / groupSize, 1, form);
        std::memcpy(out, group, count * sizeof(double));
    }
}

}  // namespace

void random01Peek(double* out, std::size_t count) {
    peek(out, count, Form::unit);
}

void random01PeekJitter(double* out, std::size_t count) {
    peek(out, count, Form::jitter);
}

void random01Skip(std::size_t count) {
    Generator& g = generator;
    const std::uint64_t from = g.next;
    g.next += count;
    settle(g, from);
}

RandomPlace randomPlace() {
    return {generator.key, generator.next};
}

void setRandomPlace(const RandomPlace& place) {
    Generator& g = generator;
    g.key = place.key;
    g.next = place.next;
    // What was made ahead belongs to another place.
    g.aheadMade = false;
    g.followingReady = false;
}

std::string_view randomGeneratorName() {
    return "splitmix64-counter";
}

}  // namespace facility
