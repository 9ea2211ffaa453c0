// The player of recorded sessions in a web page (web/watch.js drives it):
// the desktop player's own Player over a replay's game adapter, on the
// in-memory backend with the session's keys and the virtual clock, handing
// the page the picture of the frame it stands on. The page keeps the pace
// and reads the viewer's keys; this module only goes where it is told.
//
// One session per page: watchOpen reads the text put in watchBuffer, starts
// the game and shows frame 0.
#pragma once

#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <facility/facility.h>
#include <facility/memory.h>

#include "key_script.h"
#include "player.h"

namespace replay::page {

template <class Game>
struct Watching {
    Game game;
    session::KeyScript keys;
    session::SessionHeader header;
    std::unique_ptr<Player<Game>> player;
    std::string text;                   // the session, as the page put it
    std::string error;                  // why watchOpen failed
    std::vector<std::uint8_t> picture;  // RGBA, as a canvas takes it
};

// The text of the session read as a file named `name`; false with
// `w.error` saying why.
template <class Game>
bool open(Watching<Game>& w, const std::string& name) {
    std::FILE* file = fmemopen(w.text.data(), w.text.size(), "rb");
    if (file == nullptr) {
        w.error = "cannot read " + name;
        return false;
    }
    const bool read =
        w.keys.read(file, name, static_cast<std::int64_t>(INT32_MAX), &w.header, w.error);
    std::fclose(file);
    // What was read is kept in the key script: the text's room is given back.
    w.text = std::string();
    if (!read || !session::acceptHeader(w.header, name, Game::build,
                                        facility::randomGeneratorName(), Game::remade, w.error)) {
        return false;
    }
    facility::memory::reset();
    if (!w.game.startUp(w.header.seed, w.error)) return false;
    w.player = std::make_unique<Player<Game>>(w.game, w.keys, w.header.checks,
                                              static_cast<int>(w.keys.frames()));
    w.player->start();
    return true;
}

// The page shown, as RGBA bytes.
template <class Game>
const std::uint8_t* picture(Watching<Game>& w) {
    const int size = facility::screenWidth() * facility::screenHeight();
    const std::uint32_t* pixels = facility::memory::pagePixels(facility::memory::visiblePage());
    w.picture.resize(static_cast<std::size_t>(size) * 4);
    for (int i = 0; i < size; ++i) {
        w.picture[4 * i + 0] = static_cast<std::uint8_t>(pixels[i] >> 16);
        w.picture[4 * i + 1] = static_cast<std::uint8_t>(pixels[i] >> 8);
        w.picture[4 * i + 2] = static_cast<std::uint8_t>(pixels[i]);
        w.picture[4 * i + 3] = 255;
    }
    return w.picture.data();
}

}  // namespace replay::page

// The module's entry points for one game adapter, called from the page.
#define PAGE_PLAYER_ENTRY_POINTS(GameType)                                                  \
    namespace {                                                                             \
    replay::page::Watching<GameType> watching;                                              \
    }                                                                                       \
    extern "C" {                                                                            \
    /* Room for a session of `size` bytes, which the page writes there. */                  \
    EMSCRIPTEN_KEEPALIVE char* watchBuffer(int size) {                                      \
        watching.text.assign(static_cast<std::size_t>(size), '\0');                         \
        return watching.text.data();                                                        \
    }                                                                                       \
    /* Reads the session and shows frame 0; 0, or 1 with watchError saying why. */          \
    EMSCRIPTEN_KEEPALIVE int watchOpen(const char* name) {                                  \
        return replay::page::open(watching, name) ? 0 : 1;                                  \
    }                                                                                       \
    EMSCRIPTEN_KEEPALIVE const char* watchError() {                                         \
        return watching.error.c_str();                                                      \
    }                                                                                       \
    EMSCRIPTEN_KEEPALIVE void watchGoTo(int frame) {                                        \
        watching.player->goTo(frame);                                                       \
    }                                                                                       \
    /* Plays the session on ahead for up to `ms` milliseconds; whether it is all played. */ \
    EMSCRIPTEN_KEEPALIVE int watchExtend(double ms) {                                       \
        const double end = emscripten_get_now() + ms;                                       \
        return watching.player->extend([&] { return emscripten_get_now() < end; }) ? 1 : 0; \
    }                                                                                       \
    EMSCRIPTEN_KEEPALIVE int watchFrame() {                                                 \
        return watching.player->frame();                                                    \
    }                                                                                       \
    EMSCRIPTEN_KEEPALIVE int watchLast() {                                                  \
        return watching.player->last();                                                     \
    }                                                                                       \
    EMSCRIPTEN_KEEPALIVE int watchDone() {                                                  \
        return watching.player->done() ? 1 : 0;                                             \
    }                                                                                       \
    EMSCRIPTEN_KEEPALIVE int watchLeftAt() {                                                \
        return watching.player->leftAt();                                                   \
    }                                                                                       \
    EMSCRIPTEN_KEEPALIVE const char* watchLeaving() {                                       \
        return watching.player->leaving().c_str();                                          \
    }                                                                                       \
    EMSCRIPTEN_KEEPALIVE int watchWidth() {                                                 \
        return facility::screenWidth();                                                     \
    }                                                                                       \
    EMSCRIPTEN_KEEPALIVE int watchHeight() {                                                \
        return facility::screenHeight();                                                    \
    }                                                                                       \
    EMSCRIPTEN_KEEPALIVE const std::uint8_t* watchPicture() {                               \
        return replay::page::picture(watching);                                             \
    }                                                                                       \
    }
