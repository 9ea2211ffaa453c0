// The square's replay: its sessions and key scripts on pages in memory, as
// JSON Lines, --dump pictures and --gif clips, and the player (--watch).
#include "program_replay.h"
#include "square.h"

int main(int argc, char** argv) {
    return replay::runProgramReplay<square::Square>(argc, argv);
}
