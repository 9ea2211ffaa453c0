// The arena program (and arena_lockcam, the same source with the locked
// camera): the one live loop of every program, over the arena's shape.
#include "arena_program.h"
#include "live_loop.h"

int main(int argc, char** argv) {
    return programs::runLive<programs::ArenaProgram>(argc, argv);
}
