// Replays the fountain on the in-memory backend: start-up (seeded with --seed,
// a session's seed or the virtual clock), then its frames, one JSON line per
// state. Without a session no key is held; a session holds its recorded keys
// and ends on its Escape as the program did, checking its checksums on the
// way. See the usage line below.
#include "fountain_replay_game.h"
#include "messages.h"
#include "replay_run.h"

int main(int argc, char** argv) {
    replay::FountainReplay game;
    return programs::guardedMain(replay::FountainReplay::program,
                                 [&] { return replay::runReplay(argc, argv, game); });
}
