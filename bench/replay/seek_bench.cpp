// Seeking in a watched session: a 10-minute arena session (36,000 frames at
// 60 a second) with the keys changing every few frames, as a player flies.
// The player plays it through beside the picture, keeping states (Prepare
// does it at once); then every seek restores the nearest kept state and
// runs the frames after it. SeekRandom goes to frames anywhere in the
// session; SeekFarthest to the frames farthest from a kept state, where a
// seek runs the most frames; SeekEndAtStart to the end before anything was
// played on ahead. Target: any seek within 0.2 s.
#include <cstdio>
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include <facility/memory.h>

#include "arena_replay_game.h"
#include "player.h"
#include "world.h"

namespace {

constexpr int sessionFrames = 36000;

// Runs of a few frames each: turning, thrust, shots and missiles in turn,
// the AI switched off and on now and then.
std::string keyScript() {
    std::mt19937 random(7);
    const int choices[][3] = {{72, 77, 0}, {72, 75, 0}, {57, 0, 0}, {50, 72, 0},
                              {77, 57, 0}, {3, 0, 0},   {2, 72, 0}, {0, 0, 0}};
    std::string text;
    for (int frames = 0; frames < sessionFrames;) {
        const int run = 5 + static_cast<int>(random() % 40);
        const int* keys = choices[random() % 8];
        text += std::to_string(run);
        for (int k = 0; k < 3; ++k) {
            if (keys[k] == 0) continue;
            text += ' ';
            text += std::to_string(keys[k]);
        }
        text += "\n";
        frames += run;
    }
    return text;
}

struct Watched {
    replay::ArenaReplay game;
    session::KeyScript keys;
    std::vector<session::Check> checks;
    replay::Player<replay::ArenaReplay>* player = nullptr;

    void start() {
        facility::memory::reset();
        arena::zeroState();
        std::string script = keyScript();
        std::FILE* file = fmemopen(script.data(), script.size(), "r");
        std::string error;
        keys = {};
        if (file == nullptr || !keys.read(file, "script", sessionFrames, nullptr, error)) {
            std::fprintf(stderr, "seek_bench: %s\n", error.c_str());
            std::abort();
        }
        std::fclose(file);
        game.startUp(1.0, error);
        delete player;
        player = new replay::Player<replay::ArenaReplay>(game, keys, checks, sessionFrames);
    }
};

Watched& watched() {
    static Watched w;
    return w;
}

void Prepare(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        watched().start();
        state.ResumeTiming();
        watched().player->prepare();
    }
    state.counters["frames"] = sessionFrames;
}
BENCHMARK(Prepare)->Unit(benchmark::kMillisecond)->Iterations(1);

void seek(benchmark::State& state, bool farthest) {
    Watched& w = watched();
    if (w.player == nullptr || w.player->last() != sessionFrames) {
        w.start();
        w.player->prepare();
    }
    std::mt19937 random(11);
    const int keptStates = sessionFrames / replay::ArenaReplay::keepEvery;
    for (auto _ : state) {
        int frame;
        if (farthest) {
            // The last frame before a kept one: restoring the one before
            // runs keepEvery frames.
            frame = (1 + static_cast<int>(random() % keptStates)) * replay::ArenaReplay::keepEvery;
        } else {
            frame = 1 + static_cast<int>(random() % sessionFrames);
        }
        w.player->goTo(frame);
        benchmark::DoNotOptimize(w.player->frame());
    }
}
void SeekRandom(benchmark::State& state) {
    seek(state, false);
}
void SeekFarthest(benchmark::State& state) {
    seek(state, true);
}
BENCHMARK(SeekRandom)->Unit(benchmark::kMillisecond);
BENCHMARK(SeekFarthest)->Unit(benchmark::kMillisecond);

// End pressed as the watching starts, before the player has played on
// ahead: the whole session is played through at once.
void SeekEndAtStart(benchmark::State& state) {
    Watched& w = watched();
    for (auto _ : state) {
        state.PauseTiming();
        w.start();
        w.player->start();
        state.ResumeTiming();
        w.player->goTo(sessionFrames);
    }
}
BENCHMARK(SeekEndAtStart)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
