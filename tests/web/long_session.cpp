// Writes a session of long ordinary arena play, as large as asked: a player
// turning, thrusting and firing, the keys changing every frame or few, on
// the in-memory backend at 60 frames a second of its clock, recorded by the
// programs' own recorder with a check every half second of play, so that
// every check of the session agrees with its replay.
//
//   long_session FILE MEGABYTES
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include <facility/facility.h>
#include <facility/memory.h>

#include "arena_replay_game.h"
#include "recorder.h"

int main(int argc, char** argv) {
    if (argc != 3 || std::atof(argv[2]) <= 0) {
        std::fprintf(stderr, "usage: long_session FILE MEGABYTES\n");
        return 2;
    }
    const auto bytes = static_cast<std::int64_t>(std::atof(argv[2]) * 1024 * 1024);
    constexpr double seed = 0.5;
    replay::ArenaReplay game;
    std::string error;
    facility::memory::reset();
    if (!game.startUp(seed, error)) {
        std::fprintf(stderr, "long_session: %s\n", error.c_str());
        return 1;
    }
    session::Recording recording;
    if (!session::openRecording(recording, "long_session", argv[1])) return 1;
    session::startRecording(recording, replay::ArenaReplay::build, facility::randomGeneratorName(),
                            seed, game.stateSum(0), 0.0);
    // Turning, thrust, shots and missiles in turn, now and then nothing.
    const int choices[][3] = {{72, 77, 0}, {72, 75, 0}, {57, 0, 0}, {50, 72, 0},
                              {77, 57, 0}, {75, 57, 0}, {72, 0, 0}, {0, 0, 0}};
    std::mt19937 random(7);
    // Nothing drawn is looked at: the checks are of the game's state.
    facility::skipDrawing(true);
    int frame = 0;
    bool ended = false;
    session::KeySet keys;
    int run = 0;
    // The frame past the size asked for is the last, and checked.
    while (!ended) {
        if (run == 0) {
            const int* codes = choices[random() % 8];
            keys = session::KeySet();
            for (int k = 0; k < 3; ++k)
                if (codes[k] != 0) keys.set(codes[k]);
            run = 1 + static_cast<int>(random() % 3);
        }
        --run;
        ++frame;
        ended = game.playFrame(keys) || recording.end >= bytes;
        if (session::recordFrame(recording, keys, frame / 60.0, ended)) {
            session::recordCheck(recording, game.stateSum(frame));
        }
    }
    if (!session::finishRecording(recording)) return 1;
    std::printf("%s: %d frames of arena play, %lld bytes\n", argv[1], frame,
                static_cast<long long>(recording.end));
    return 0;
}
