// Replays the arena game from a seed and a key script, or from a recorded
// session, on the in-memory backend and writes its state as JSON Lines: line
// 0 after start-up, then one line after each frame's pacing, before its
// Escape poll.
//
//   arena_replay --frames N [--seed S] [--keys FILE|-] [--dump K|last:FILE]...
//                [--gif FILE [--from A] [--to B] [--scale K]]
//   arena_replay --session FILE [--frames N] [--dump K|last:FILE]... [--gif FILE ...]
//   arena_replay --session FILE --watch [--window]
//
// A session's checksums are compared as the replay reaches their frames; at
// the first that differs the replay says where it left the recording and
// ends with status 1. The same program built with the locked camera is
// arena_lockcam_replay, and replays what arena_lockcam recorded.
#include "arena_replay_game.h"
#include "messages.h"
#include "replay_run.h"

int main(int argc, char** argv) {
    replay::ArenaReplay game;
    return programs::guardedMain(replay::ArenaReplay::program,
                                 [&] { return replay::runReplay(argc, argv, game); });
}
