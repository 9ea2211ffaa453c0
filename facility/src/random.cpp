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
#include <cstdint>
#include <cstring>

#include "facility/facility.h"
#include "facility/random_block.h"
#include "random_blocks.h"

namespace facility {
namespace {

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
    // pages[current] is the page of 32 numbers next is in, while next % 32
    // is not 0; when followingReady, the other one is the page after it.
    int current;
    bool followingReady;
    double pages[2][pageSize];

    double* ahead() { return pages[current]; }
    const double* ahead() const { return pages[current]; }
    double* following() { return pages[current ^ 1]; }
};

// The group fill of the version chosen for this processor.
void fill(double* out, std::uint64_t key, std::uint64_t first, std::size_t groups) {
    detail::fillGroups.get()(out, key, first, groups);
}

constexpr std::uint64_t keyOf(std::uint64_t seedBits) {
    return detail::mix64(seedBits + detail::golden);
}

// Seed 0 until the program seeds.
Generator generator{keyOf(0), 0, 0, false, {}};

std::uint64_t firstGroupOfPage(std::uint64_t index) {
    return (index - index % pageSize) / groupSize;
}

// Makes the page of numbers that number `next` is in.
void fillAhead(Generator& g) {
    fill(g.ahead(), g.key, firstGroupOfPage(g.next), pageSize / groupSize);
}

[[gnu::noinline]] void startPage(Generator& g) {
    if (g.followingReady) {
        g.current ^= 1;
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
// still holds; otherwise the page next is in is made, and the page after it
// is left to be made again.
void settle(Generator& g, std::uint64_t from) {
    if (from % pageSize != 0 && from / pageSize == g.next / pageSize) return;
    g.followingReady = false;
    if (g.next % pageSize != 0) fillAhead(g);
}

}  // namespace

void seedRandom(double seed) {
    // 0.0 and -0.0 are the same seed.
    std::uint64_t bits = 0;
    if (seed != 0.0) std::memcpy(&bits, &seed, sizeof bits);
    Generator& g = generator;
    g.key = keyOf(bits);
    g.next = 0;
    g.followingReady = false;
}

double random01() {
    Generator& g = generator;
    const std::size_t at = g.next % pageSize;
    if (at == 0) {
        startPage(g);
    } else if (at == halfway && !g.followingReady) {
        makeFollowing(g);
    }
    ++g.next;
    return g.ahead()[at];
}

void random01Peek(double* out, std::size_t count) {
    const Generator& g = generator;
    std::uint64_t at = g.next;
    // What random01 made ahead...
    while (count > 0 && at % pageSize != 0) {
        *out++ = g.ahead()[at++ % pageSize];
        --count;
    }
    // ...whole groups straight into place, and the start of the group after.
    const std::size_t whole = count - count % groupSize;
    if (whole > 0) {
        fill(out, g.key, at / groupSize, whole / groupSize);
        out += whole;
        at += whole;
        count -= whole;
    }
    if (count > 0) {
        double group[groupSize];
        fill(group, g.key, at / groupSize, 1);
        std::memcpy(out, group, count * sizeof(double));
    }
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
    g.followingReady = false;
    if (g.next % pageSize != 0) fillAhead(g);
}

std::string_view randomGeneratorName() {
    return "splitmix64-counter";
}

}  // namespace facility
