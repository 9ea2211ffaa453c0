// The arena's player module for the web page (arena_watch, and
// arena_lockcam_watch with the locked camera).
#include "arena_replay_game.h"
#include "page_player.h"

PAGE_PLAYER_ENTRY_POINTS(replay::ArenaReplay)

int main() {
    return 0;
}
