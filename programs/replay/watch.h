// A replay's --watch: the player (player.h) in a window of the desktop at 60
// frames a second, driven by the viewer's keys:
//
//   Space        pause and go on
//   Right, Left  one frame on or back, while paused
//   Page Down/Up 10 seconds on or back
//   Home, End    the first and the last frame
//   +, -         twice or half the speed, from 1/8x to 8x
//   Escape       end
//
// The game's keys come from the session and its clock is the virtual one;
// the viewer's keys and the pace of the picture are the desktop's. A paced
// program's frames show at 60 a second; an unpaced one's (the fountain) at
// the times its session says they were seen, each refresh showing the last
// frame finished by then. A seek that takes a while goes on a slice at a
// time between refreshes, the window's title saying how far it is, and the
// viewer's keys answered meanwhile.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include <facility/desktop.h>
#include <facility/facility.h>
#include <facility/memory.h>

#include "frame_times.h"
#include "messages.h"
#include "player.h"
#include "replay_common.h"

namespace replay {

// Scan codes of the viewer's keys.
namespace watchKeys {
inline constexpr int escape = 1;
inline constexpr int minus = 12;
inline constexpr int equals = 13;  // "+" with Shift on most layouts
inline constexpr int space = 57;
inline constexpr int home = 71;
inline constexpr int pageUp = 73;
inline constexpr int padMinus = 74;
inline constexpr int left = 75;
inline constexpr int right = 77;
inline constexpr int padPlus = 78;
inline constexpr int end = 79;
inline constexpr int pageDown = 81;
}  // namespace watchKeys

inline constexpr int watchRate = 60;  // frames a second at 1x
// Of each 1/60 s, the time spent playing the session on ahead of the
// picture, keeping states: a 10-minute arena session is played through in
// about a quarter of a second of watching, and a seek past that point plays
// on at once.
inline constexpr double playAheadSeconds = 0.006;
inline constexpr double jumpSeconds = 10.0;
// Of each 1/60 s, the time spent going to the frame to show: a seek that
// takes longer goes on at the next refresh, and then, the picture held,
// works in slices of seekOnSeconds between looks at the viewer's keys.
inline constexpr double seekSliceSeconds = 0.012;
inline constexpr double seekOnSeconds = 0.04;
// A seek that lasts longer than this says how far it is.
inline constexpr double seekShownAfter = 0.1;
// Speeds as eighths: 1/8x, 1/4x, ... 8x.
inline constexpr int slowestEighths = 1;
inline constexpr int fastestEighths = 64;

// "0:02.50": a time in the session.
inline std::string watchTime(double seconds) {
    const long long hundredths = static_cast<long long>(seconds * 100.0 + 1e-6);
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld.%02lld", hundredths / 6000, hundredths / 100 % 60,
                  hundredths % 100);
    return text;
}

// The time of a frame at 60 frames a second.
inline std::string watchTime(int frame) {
    return watchTime(session::FrameTimes().seconds(frame));
}

inline std::string watchSpeed(int eighths) {
    if (eighths >= 8) return std::to_string(eighths / 8) + "x";
    return "1/" + std::to_string(8 / eighths) + "x";
}

// The window's title: the program, the frame, the time, the speed, and
// what holds the picture.
inline std::string watchTitle(const char* program, int frame, int last, int eighths, bool paused,
                              int leftAt, const session::FrameTimes& times = {}) {
    std::string title = std::string(program) + ": frame " + std::to_string(frame) + " / " +
                        std::to_string(last) + ", " + watchTime(times.seconds(frame)) + " / " +
                        watchTime(times.seconds(last)) + ", " + watchSpeed(eighths);
    if (paused) title += ", paused";
    if (frame == last) title += ", end";
    if (leftAt >= 0 && frame >= leftAt) {
        title += ", left the recording at frame " + std::to_string(leftAt);
    }
    return title;
}

// How long the player's status shows on the screen after a change: a seek,
// a pause, a change of speed, the end, the replay leaving the recording.
inline constexpr double statusSeconds = 2.0;

// The status shown on the screen, a few short lines that fit the black bars
// beside a full-screen picture: the frame, its time, the speed, and what
// holds the picture.
inline std::string watchStatus(int frame, int last, int eighths, bool paused, int leftAt,
                               const session::FrameTimes& times = {}) {
    std::string status = "frame " + std::to_string(frame) + "\n" + watchTime(times.seconds(frame)) +
                         "\nspeed " + watchSpeed(eighths);
    if (paused) status += "\npaused";
    if (frame == last) status += "\nend";
    if (leftAt >= 0 && frame >= leftAt) {
        status += "\nleft the\nrecording\nat frame " + std::to_string(leftAt);
    }
    return status;
}

// The viewer's side of a watch, the desktop's and the page's alike: paused
// or not, the speed, and where the clock stands.
struct WatchPace {
    bool paused = false;
    int eighths = 8;
    int owed = 0;     // eighths of a frame to go on by (paced)
    double at = 0.0;  // the session's time the clock stands at (unpaced)
};

// The viewer's key `key` (Escape aside) from the frame `target`, which it
// may move within 0 to `last`; the clock follows a moved frame. False, and
// nothing changed, for a key that is none of the player's or a speed past
// the fastest or the slowest.
inline bool pressWatchKey(WatchPace& pace, int key, int& target, int last,
                          const session::FrameTimes& times) {
    using namespace watchKeys;
    const int before = target;
    if (key == space) {
        pace.paused = !pace.paused;
        pace.owed = 0;
        pace.at = times.seconds(target);
    } else if (key == right && pace.paused) {
        ++target;
    } else if (key == left && pace.paused) {
        --target;
    } else if (key == pageDown) {
        target = static_cast<int>(
            std::min<std::int64_t>(times.frameAt(times.seconds(target) + jumpSeconds), last));
    } else if (key == pageUp) {
        target = static_cast<int>(times.frameAt(times.seconds(target) - jumpSeconds));
    } else if (key == home) {
        target = 0;
    } else if (key == end) {
        target = last;
    } else if ((key == equals || key == padPlus) && pace.eighths < fastestEighths) {
        pace.eighths *= 2;
    } else if ((key == minus || key == padMinus) && pace.eighths > slowestEighths) {
        pace.eighths /= 2;
    } else {
        return false;
    }
    target = std::max(0, std::min(target, last));
    if (target != before) pace.at = times.seconds(target);
    return true;
}

// One refresh of the clock at the speed: the frame to show after `target`,
// a paced program's by the speed's eighths of a frame, an unpaced one's the
// last frame seen by the clock's time (the end not held here).
inline int stepWatch(WatchPace& pace, int target, const session::FrameTimes& times) {
    if (times.paced()) {
        pace.owed += pace.eighths;
        target += pace.owed / 8;
        pace.owed %= 8;
        return target;
    }
    pace.at += pace.eighths / (8.0 * watchRate);
    return static_cast<int>(std::min<std::int64_t>(times.frameAt(pace.at), INT32_MAX));
}

// The title while a seek goes on: where to, and how far it has got.
inline std::string seekTitle(const char* program, int target, int from, int reached) {
    const int percent =
        target > from ? static_cast<int>(100LL * std::max(reached - from, 0) / (target - from)) : 0;
    return std::string(program) + ": going to frame " + std::to_string(target) + ", " +
           std::to_string(std::min(percent, 99)) + "% (Escape ends)";
}

// Plays `frames` frames of the session (`keys`, `header`) on the desktop; returns
// the exit status: 0, or 1 when the replay left the recording (said on
// standard error when the picture reaches that frame, or at the end) or no
// screen opened. It ends so however it is ended: Escape, the window closed,
// a quit signal.
template <WatchableGame Game>
int watchSession(Game& game, session::KeyScript& keys, const session::SessionHeader& header,
                 int frames, bool windowed) {
    const char* program = Game::program;
    facility::memory::reset();
    facility::desktop::useDesktopDisplay();
    game.windowed = windowed;
    std::string error;
    if (!game.startUp(header.seed, error)) {
        programs::say(program, error);
        return runFailed;
    }
    Player<Game> player(game, keys, header.checks, frames);
    player.start();
    const session::FrameTimes times =
        Game::paced ? session::FrameTimes() : session::FrameTimes(header.times);

    WatchPace pace;
    int seekTo = -1;       // the frame a seek still goes to, -1: none
    int seekFrom = 0;      // where it started
    double seekSince = 0;  // and when
    bool told = false;
    int quitSet = 0;  // a quit ends with 0; 1: with 1, saying where; 2: with 1
    std::string shownTitle;
    std::string shownStatus;
    double next = facility::desktop::clockSeconds();
    double statusUntil = next + statusSeconds;
    bool atEnd = false;
    for (;;) {
        int target = seekTo >= 0 ? seekTo : player.frame();
        const int eighthsBefore = pace.eighths;
        const bool pausedBefore = pace.paused;
        bool moved = false;  // by the viewer's keys
        for (int key; (key = facility::desktop::nextKeyPress()) >= 0;) {
            if (key == watchKeys::escape) {
                if (player.leftAt() < 0) return 0;
                if (!told) programs::say(program, player.leaving());
                return runFailed;
            }
            const int before = target;
            pressWatchKey(pace, key, target, player.last(), times);
            if (target != before) moved = true;
        }
        if (!pace.paused && !moved && seekTo < 0) {
            // The end holds its last frame.
            target = std::min(stepWatch(pace, target, times), player.last());
        }
        // The frames run to get there, and the slice of the session played
        // on ahead, are not for the eye.
        facility::desktop::holdPicture(true);
        const double sliceEnd =
            facility::desktop::clockSeconds() + (seekTo >= 0 ? seekOnSeconds : seekSliceSeconds);
        const bool there =
            player.goToward(target, [&] { return facility::desktop::clockSeconds() < sliceEnd; });
        if (there) {
            seekTo = -1;
            if (!player.done()) {
                const double aheadEnd = facility::desktop::clockSeconds() + playAheadSeconds;
                player.extend([&] { return facility::desktop::clockSeconds() < aheadEnd; });
            }
            facility::desktop::holdPicture(false);
        } else if (seekTo != target) {
            seekTo = target;
            seekFrom = player.frame();
            seekSince = facility::desktop::clockSeconds();
        }
        bool changed = moved || pace.paused != pausedBefore || pace.eighths != eighthsBefore;
        if (!told && player.leftAt() >= 0 && player.frame() >= player.leftAt()) {
            programs::say(program, player.leaving() + "; showing what the replay computes");
            told = true;
            changed = true;
        }
        // Ended any other way than Escape, the watch ends as Escape ends it.
        const int quitWanted = player.leftAt() < 0 ? 0 : told ? 2 : 1;
        if (quitWanted != quitSet) {
            facility::desktop::setQuitStatus(runFailed, told ? "" : player.leaving());
            quitSet = quitWanted;
        }
        changed = changed || (player.frame() == player.last()) != atEnd;
        atEnd = player.frame() == player.last();
        const double shownAt = facility::desktop::clockSeconds();
        if (changed) statusUntil = shownAt + statusSeconds;
        const std::string status = shownAt < statusUntil
                                       ? watchStatus(player.frame(), player.last(), pace.eighths,
                                                     pace.paused, player.leftAt(), times)
                                       : std::string();
        if (status != shownStatus) {
            facility::desktop::showStatus(status);
            shownStatus = status;
        }
        const bool seekShown =
            seekTo >= 0 && facility::desktop::clockSeconds() - seekSince > seekShownAfter;
        const std::string title =
            seekShown ? seekTitle(program, seekTo, seekFrom, player.reached())
                      : watchTitle(program, player.frame(), player.last(), pace.eighths,
                                   pace.paused, player.leftAt(), times);
        if (title != shownTitle) {
            facility::desktop::setTitle(title);
            shownTitle = title;
        }
        // One picture every 1/60 s; a late one is not made up for. A seek
        // goes on at once.
        next += 1.0 / watchRate;
        const double now = facility::desktop::clockSeconds();
        if (seekTo >= 0) next = now;
        if (next < now) next = now;
        facility::desktop::sleepMs(static_cast<int>((next - now) * 1000.0 + 0.5));
    }
}

}  // namespace replay
