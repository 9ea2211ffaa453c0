// The player of recorded sessions in a web page (web/watch.js drives it):
// the desktop player's own Player over a replay's game adapter, on the
// in-memory backend with the session's keys and the virtual clock, handing
// the page the picture of the frame it stands on. The pace is the desktop
// --watch's (watch.h): a paced program's frames at 60 a second, an unpaced
// one's at the times its session says they were seen, the same keys and
// speeds, and a seek that takes a while going on a slice at a time. The
// page only calls it: the viewer's keys as they come (watchKey, with the
// desktop's scan codes), each 1/60 s that passes (watchRefresh), and at
// each of the browser's animation frames a slice of work toward the frame
// to show (watchShow), then the picture.
//
// One session per page: watchOpen reads the text put in watchBuffer, starts
// the game and shows frame 0.
#pragma once

#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <facility/facility.h>
#include <facility/memory.h>

#include "frame_times.h"
#include "key_script.h"
#include "player.h"
#include "watch.h"

namespace replay::page {

// The viewer's side of a watch, as the desktop's watchSession keeps it, and
// what the page's steps between its calls keep beside it.
struct Pace : WatchPace {
    int target = 0;            // the frame to show
    bool moved = false;        // by the viewer's keys since the last refresh
    bool jumped = false;       // the target is a key's, not the clock's
    int seekTo = -1;           // the frame a seek still goes to, -1: none
    int seekFrom = 0;          // where it started
    double seekSinceMs = 0.0;  // and when
};

// Of each 1/60 s, the milliseconds an unpaced session playing on gets for
// its frames: it plays nothing on ahead, so the desktop's slice and most of
// its time for playing ahead, the picture's copy and the browser's own work
// left the rest.
inline constexpr double followSliceMs = 14.0;

// How far the frame shown of an unpaced session may fall behind its clock,
// in seconds of watching, where its frames come faster than the page runs
// them: beyond it the clock waits.
inline constexpr double mostBehindSeconds = 0.5;

template <class Game>
struct Watching {
    Game game;
    session::KeyScript keys;
    session::SessionHeader header;
    session::FrameTimes times;  // when each frame was seen
    Pace pace;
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
    w.times = Game::paced ? session::FrameTimes() : session::FrameTimes(w.header.times);
    w.pace = Pace();
    return true;
}

// A press of the viewer's key `key` (a scan code of watchKeys, Escape
// aside: the page ends the player itself).
template <class Game>
void press(Watching<Game>& w, int key) {
    Pace& p = w.pace;
    // From the frame a seek or an earlier key goes to, else the one shown.
    int target = p.seekTo >= 0 ? p.seekTo : p.jumped ? p.target : w.player->frame();
    const int before = target;
    if (!pressWatchKey(p, key, target, w.player->last(), w.times)) return;
    if (target != before) {
        p.moved = true;
        p.jumped = true;
    }
    p.target = target;
}

// `refreshes` times 1/60 s have passed: the frame to show goes on by the
// speed, unless paused, moved by a key since the last refresh, or seeking.
// A late refresh is not made up for beyond what the page counts.
template <class Game>
void refresh(Watching<Game>& w, int refreshes) {
    Pace& p = w.pace;
    const bool still = p.paused || p.moved || p.seekTo >= 0;
    p.moved = false;
    if (still) return;
    const Player<Game>& player = *w.player;
    for (int i = 0; i < refreshes; ++i)
        p.target = stepWatch(p, p.target, w.times);
    if (!w.times.paced()) {
        const double most = w.times.seconds(player.frame()) + mostBehindSeconds * p.eighths / 8.0;
        p.at = std::min(p.at, most);
        p.target = static_cast<int>(std::min<std::int64_t>(w.times.frameAt(p.at), INT32_MAX));
    }
    // The end holds its last frame.
    p.target = std::min(p.target, player.last());
}

// One slice of work toward the frame to show, as long as one refresh of the
// desktop's gives it (longer once it is a seek), then, when it is there,
// the session played on ahead a little; whether the frame is shown.
//
// An unpaced session playing is not played on ahead: its frames come
// faster than the page can run them twice, and a frame to show past what
// has been played is played through once, checked and kept on the way.
// Where they come faster than a slice runs them, the frame shown is the
// last one the slice reaches, behind the clock, and no seek: the clock runs
// on, waiting only once the picture is mostBehindSeconds behind.
template <class Game>
bool show(Watching<Game>& w) {
    Pace& p = w.pace;
    Player<Game>& player = *w.player;
    const double now = emscripten_get_now();
    const bool following = !w.times.paced() && !p.paused && !p.jumped && p.seekTo < 0;
    const double sliceMs = p.seekTo >= 0 ? 1000.0 * seekOnSeconds
                           : following   ? followSliceMs
                                         : 1000.0 * seekSliceSeconds;
    const double sliceEnd = now + sliceMs;
    auto more = [&] { return emscripten_get_now() < sliceEnd; };
    if (following && p.target > player.played()) {
        // Played through once, checked and kept on the way and nothing
        // drawn, up to two frames before the one to show or as far as the
        // slice gets; then the two frames after that, the second shown.
        if (player.played() < p.target - 2) {
            player.extend([&] { return player.played() < p.target - 2 && more(); });
        }
        return player.goToward(std::min(p.target, player.played() + 2), [] { return true; });
    }
    const bool there = player.goToward(p.target, more);
    if (there) {
        p.seekTo = -1;
        p.jumped = false;
        if (!player.done() && (w.times.paced() || p.paused)) {
            const double aheadEnd = emscripten_get_now() + 1000.0 * playAheadSeconds;
            player.extend([&] { return emscripten_get_now() < aheadEnd; });
        }
        // The end may come before the frames the session was said to have.
        p.target = player.frame();
    } else if (p.seekTo != p.target) {
        p.seekTo = p.target;
        p.seekFrom = player.frame();
        p.seekSinceMs = now;
    }
    return there;
}

// The page's title: the desktop's window title for `program`, or while a
// seek that has lasted a while goes on, how far it is.
template <class Game>
std::string title(const Watching<Game>& w, const char* program) {
    const Pace& p = w.pace;
    const Player<Game>& player = *w.player;
    if (p.seekTo >= 0 && emscripten_get_now() - p.seekSinceMs > 1000.0 * seekShownAfter) {
        return replay::seekTitle(program, p.seekTo, p.seekFrom, player.reached());
    }
    return replay::watchTitle(program, player.frame(), player.last(), p.eighths, p.paused,
                              player.leftAt(), w.times);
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
#define PAGE_PLAYER_ENTRY_POINTS(GameType)                                           \
    namespace {                                                                      \
    replay::page::Watching<GameType> watching;                                       \
    }                                                                                \
    extern "C" {                                                                     \
    /* Room for a session of `size` bytes, which the page writes there. */           \
    EMSCRIPTEN_KEEPALIVE char* watchBuffer(int size) {                               \
        watching.text.assign(static_cast<std::size_t>(size), '\0');                  \
        return watching.text.data();                                                 \
    }                                                                                \
    /* Reads the session and shows frame 0; 0, or 1 with watchError saying why. */   \
    EMSCRIPTEN_KEEPALIVE int watchOpen(const char* name) {                           \
        return replay::page::open(watching, name) ? 0 : 1;                           \
    }                                                                                \
    EMSCRIPTEN_KEEPALIVE const char* watchError() {                                  \
        return watching.error.c_str();                                               \
    }                                                                                \
    /* The pace: a key, 1/60 s passing, a slice of work toward the frame to show. */ \
    EMSCRIPTEN_KEEPALIVE void watchKey(int key) {                                    \
        replay::page::press(watching, key);                                          \
    }                                                                                \
    EMSCRIPTEN_KEEPALIVE void watchRefresh(int refreshes) {                          \
        replay::page::refresh(watching, refreshes);                                  \
    }                                                                                \
    EMSCRIPTEN_KEEPALIVE int watchShow() {                                           \
        return replay::page::show(watching) ? 1 : 0;                                 \
    }                                                                                \
    EMSCRIPTEN_KEEPALIVE int watchPaused() {                                         \
        return watching.pace.paused ? 1 : 0;                                         \
    }                                                                                \
    EMSCRIPTEN_KEEPALIVE int watchEighths() {                                        \
        return watching.pace.eighths;                                                \
    }                                                                                \
    /* The frame a seek goes to, -1 when none goes on; and how far it is. */         \
    EMSCRIPTEN_KEEPALIVE int watchSeekTo() {                                         \
        return watching.pace.seekTo;                                                 \
    }                                                                                \
    EMSCRIPTEN_KEEPALIVE int watchReached() {                                        \
        return watching.player->reached();                                           \
    }                                                                                \
    /* "0:02.50": the session's time at `frame`. */                                  \
    EMSCRIPTEN_KEEPALIVE const char* watchTimeOf(int frame) {                        \
        static std::string text;                                                     \
        text = replay::watchTime(watching.times.seconds(frame));                     \
        return text.c_str();                                                         \
    }                                                                                \
    EMSCRIPTEN_KEEPALIVE const char* watchTitle(const char* program) {               \
        static std::string text;                                                     \
        text = replay::page::title(watching, program);                               \
        return text.c_str();                                                         \
    }                                                                                \
    EMSCRIPTEN_KEEPALIVE int watchFrame() {                                          \
        return watching.player->frame();                                             \
    }                                                                                \
    EMSCRIPTEN_KEEPALIVE int watchLast() {                                           \
        return watching.player->last();                                              \
    }                                                                                \
    EMSCRIPTEN_KEEPALIVE int watchDone() {                                           \
        return watching.player->done() ? 1 : 0;                                      \
    }                                                                                \
    EMSCRIPTEN_KEEPALIVE int watchLeftAt() {                                         \
        return watching.player->leftAt();                                            \
    }                                                                                \
    EMSCRIPTEN_KEEPALIVE const char* watchLeaving() {                                \
        return watching.player->leaving().c_str();                                   \
    }                                                                                \
    EMSCRIPTEN_KEEPALIVE int watchWidth() {                                          \
        return facility::screenWidth();                                              \
    }                                                                                \
    EMSCRIPTEN_KEEPALIVE int watchHeight() {                                         \
        return facility::screenHeight();                                             \
    }                                                                                \
    EMSCRIPTEN_KEEPALIVE const std::uint8_t* watchPicture() {                        \
        return replay::page::picture(watching);                                      \
    }                                                                                \
    }
