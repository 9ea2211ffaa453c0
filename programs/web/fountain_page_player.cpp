// The fountain's player module for the web page (fountain_watch).
#include "fountain_replay_game.h"
#include "page_player.h"

PAGE_PLAYER_ENTRY_POINTS(replay::FountainReplay)

int main() {
    return 0;
}
