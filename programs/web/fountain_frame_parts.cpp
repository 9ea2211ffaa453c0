// The fountain's steady frame in the browser, whole and by its parts, on the
// in-memory backend: the same steps as the native frame benchmark's
// BM_FountainFrame, BM_FountainUpdateOnly, BM_FountainDrawOnly,
// BM_FountainClearAndFlip and BM_Random01Block30000, so that the page's
// frame can be set beside the native one part by part. Prints one line per
// part, "web NAME: N ns", the least of several timed rounds: the first
// rounds run before the browser has compiled the code fully.
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <facility/facility.h>
#include <facility/memory.h>
#include <facility/random_block.h>

#include "fountain.h"

namespace {

constexpr int fillFrames = 1200;  // all 10000 particles in flight, their ages spread
constexpr int rounds = 12;
constexpr int stepsPerRound = 1000;

// The least time of one step over the rounds, in nanoseconds: a round is
// timed whole, the page's clock being too coarse for one step.
template <typename Step>
double leastNs(Step step) {
    double least = 1e300;
    for (int round = 0; round < rounds; ++round) {
        const double start = emscripten_get_now();
        for (int i = 0; i < stepsPerRound; ++i)
            step();
        const double total = emscripten_get_now() - start;
        if (total < least) least = total;
    }
    return least * 1e6 / stepsPerRound;
}

// The time `with` takes beyond `without`, in nanoseconds a step: each round
// times both, one right after the other, and the median of the rounds'
// differences is taken. The least times of the two apart would each catch
// a different quiet moment, and on a busy machine their difference could
// come out below zero.
template <typename With, typename Without>
double extraNs(With with, Without without) {
    auto timed = [](auto step) {
        const double start = emscripten_get_now();
        for (int i = 0; i < stepsPerRound; ++i)
            step();
        return emscripten_get_now() - start;
    };
    std::vector<double> extra;
    for (int round = 0; round < rounds; ++round) {
        const double both = timed(with);
        extra.push_back(both - timed(without));
    }
    std::sort(extra.begin(), extra.end());
    return (extra[rounds / 2 - 1] + extra[rounds / 2]) / 2 * 1e6 / stepsPerRound;
}

}  // namespace

int main() {
    facility::memory::reset();
    static fountain::Emitter emitter;
    if (fountain::startUp(emitter, 1.0) != fountain::StartUp::ok) {
        std::printf("web fountain frame parts: start-up failed\n");
        return 1;
    }
    for (int i = 0; i < fillFrames; ++i)
        fountain::runFrame(emitter);
    std::vector<double> numbers(30000);
    const double frame = leastNs([] { fountain::runFrame(emitter); });
    const double update = leastNs([] { fountain::update(emitter); });
    const double draw = leastNs([] { fountain::draw(emitter); });
    // Clearing and flipping with the draw between them, whose time is then
    // taken away: the draw gives them the stream to clear and copy.
    const double clearAndFlip = extraNs(
        [] {
            facility::clearScreen();
            fountain::draw(emitter);
            facility::flipPages(-1, -1);
        },
        [] { fountain::draw(emitter); });
    const double random = leastNs([&] {
        facility::random01PeekJitter(numbers.data(), numbers.size());
        facility::random01Skip(numbers.size());
    });
    std::printf("web BM_FountainFrame: %.0f ns\n", frame);
    std::printf("web BM_FountainUpdateOnly: %.0f ns\n", update);
    std::printf("web BM_FountainDrawOnly: %.0f ns\n", draw);
    std::printf("web BM_FountainClearAndFlip: %.0f ns\n", clearAndFlip);
    std::printf("web BM_Random01Block30000: %.0f ns\n", random);
    return 0;
}
