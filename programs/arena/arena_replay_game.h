// The arena game behind the replays' run loop and the player: the program's
// own shape (arena_program.h), with the keys of a key script or session.
#pragma once

#include <string>
#include <vector>

#include <facility/facility.h>
#include <facility/memory.h>

#include "arena_program.h"
#include "program_replay.h"
#include "replay_run.h"

namespace replay {

// The arena game behind the replays' run loop.
struct ArenaReplay : ProgramReplay<programs::ArenaProgram> {
    static constexpr ReplayTexts texts =
        arena::lockedCamera ? arenaLockcamReplayTexts : arenaReplayTexts;
    static constexpr const char* program = texts.program;

    // workPage has already moved on from the page the frame drew.
    const std::uint32_t* drawnPage() { return facility::memory::pagePixels(arena::workPage ^ 1); }

    // The player's part (player.h). A state every 2 s of play: seeking
    // anywhere runs at most 120 frames.
    static constexpr int keepEvery = 120;

    // Before frame 1 page 1 is shown, and nothing has drawn on it.
    void showStart() {
        facility::setPages(1, 1);
        facility::clearScreen();
        facility::setPages(0, 1);
    }
    // What the next frame's first step would show: the page just drawn.
    void show() { facility::setPages(arena::workPage, arena::workPage ^ 1); }
};
static_assert(ReplayGame<ArenaReplay>);

}  // namespace replay
