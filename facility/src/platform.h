// The platform seam: everything that passes between the platform-free core
// (pages, the screen lock, drawing, text, numbers, random) and a backend.
// There are three backends, each a folder or a file of its own and each
// giving every function of the second half below:
//
//   sdl/                 the desktop: an SDL2 window, its display thread,
//                        keys sampled from the keyboard, the real clock
//   display_memory.cpp   tests and replays: no window, keys held by a
//                        script, a virtual clock moved only by sleepMs
//   web/                 the browser: a canvas, keys from the page, the
//                        page's clock
//
// A program links the core and exactly one backend. A new backend gives
// the five functions of the second half and calls nothing of the core but
// the first half (and facility.h). Of the core's other headers a backend
// may include only these helpers, which hold nothing of the core's state:
//
//   keymap.h       its own key numbers as the set-1 scan codes keyDown takes
//   pixels.h       filling and copying runs of pixels
//   rect_merge.h   merging changed rectangles into fewer window updates
//   font.h         the built-in font, for what a backend writes on its own
//
// The pages as the core keeps them (screen_state.h) are the core's alone:
// a backend reads them through the view below (PagesView).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "facility/facility.h"

namespace facility {

// ---- What the core gives a backend -------------------------------------

namespace detail {

// The one screen lock, shared by the program's thread and the display
// thread. The display thread takes it to copy the visible page out and to
// change what keyDown reads, so a program holding it (lockScreen) sees
// neither the picture leave nor the keys move.
std::mutex& screenMutex();

// True from lockScreen to unlockScreen. A backend that refreshes on the
// program's own thread (the web page's) asks this instead of taking the
// lock, which the program would then hold already: a frame being drawn is
// not shown.
bool programHoldsScreen();

// A backend's display thread saw F9 pressed (facility::sessionKeyPresses).
void askForSession();

// A rectangle of pixels, both corners included.
struct Rect {
    int x0, y0, x1, y1;
    bool operator==(const Rect&) const = default;
};

// What the display thread copies out at a refresh, finer than rows: the
// visible page and the parts of it that changed since the last refresh, as
// at most maxChangedRects disjoint rectangles inside the page, ordered by
// their top row. count 0: nothing changed. pixels is null without a screen.
// After opening it is the whole page. When another page became visible it
// is every part where that page or the one shown before may differ from
// the background: elsewhere both are background, so a display that holds
// what it was given so far then holds the new page. A backend that loses
// its picture (a new window surface, an expose) shows the whole page
// itself.
inline constexpr int maxChangedRects = 256;
struct ChangedRegion {
    const std::uint32_t* pixels;  // the visible page, `width` pixels a row
    int width;
    int height;
    int count;
    Rect rects[maxChangedRects];
};

// Call with screenMutex() held. Fills `out` and clears the marks.
void takeChangedRegion(ChangedRegion& out);

// A read-only view of the pages, for a backend that reads them: the
// in-memory backend's read-back, F12's copy of the page shown, a refresh
// asking whether the program draws on the page shown. Take it on the
// program's thread, or with screenMutex() held on another; it stays true
// until the program next opens or closes the screen or chooses pages.
struct PagesView {
    bool open;  // a screen is open
    int width;  // pixels of a row, 0 without a screen
    int height;
    int pageCount;  // 0 without a screen
    int work;       // the page drawn on
    int visible;    // the page shown
    // The program draws on the page shown.
    bool workIsShown() const { return work == visible; }
};
PagesView viewPages();
// The pixels of page `page`, `width` a row; null without a screen or such a
// page. Valid while the screen stays open; read under the same rule as
// viewPages.
const std::uint32_t* pagePixels(int page);

// Called on the program's thread, without the screen lock, when the page
// shown changed: after a setPages that showed another page or made the
// page shown the work page (at the unlockScreen ending the program's hold,
// when it held the lock), after a flipPages onto the page shown, and at an
// unlockScreen that marked rows of it. A backend showing the page from a thread of its own wakes it
// there; it must return at once. Null (the default): nobody is told.
void setShownListener(void (*listener)());

// Records why opening the screen failed, for screenFailure(): a short
// message such as "cannot open a 640x480 screen on display :93 (no X server
// there)". Backends call it before backendOpen returns false.
void setScreenFailure(const char* message);
// "a" or "an" before a number said aloud: "an 800x600 screen", "an 11x11
// screen", "a 640x480 screen".
const char* articleBefore(int number);

// The name that pictures of the screen start with, as setPictureName gave
// it; empty for the backend's own choice (the program's name).
std::string pictureName();
// The gamepad's keys as the program last set them. Call with screenMutex()
// held (the display thread) or from the program's thread.
GamepadKeys gamepadKeys();

// ---- What every backend gives the core and the programs ----------------

// Called by openScreen once the pages exist (all background, the whole
// page to be shown), without the screen lock held. Opens the window or
// canvas at width x height picture pixels, full screen when asked and the
// backend can, and starts showing the visible page. Returns false when
// nothing can be opened, having said why with setScreenFailure (else the
// core says "cannot open a WxH screen"); the core then frees the pages and
// openScreen fails.
bool backendOpen(int width, int height, bool fullScreen);
// Called by closeScreen (and by openScreen on an open screen) before the
// pages go, without the screen lock held: stops every use of the pages and
// closes the window; a backend with a keyboard reads every key up after it.
// Does nothing when nothing is open.
void backendClose();

// Where the pixels of a screen go: a binary's own display is the backend it
// links (backendOpen, backendClose), and its keys and clock come from that
// backend too. A binary that links a second display may choose it before
// openScreen, keeping the keys and clock of its own backend: the player
// shows a session on the desktop while the session's keys and the virtual
// clock drive the game. The SDL backend's display alone is such a second
// display (facility/desktop.h).
struct DisplayBackend {
    bool (*open)(int width, int height, bool fullScreen);
    void (*close)();
};
// The display the following openScreen calls open.
void useDisplay(const DisplayBackend& display);

}  // namespace detail

// These three are declared for the programs in facility.h, and defined by
// the backend alone: the core has no keys and no clock.
//
// keyDown: -1 while the key with that PC set-1 scan code is held at the
// latest sample, else 0; 0 outside 0..127. Called on the program's thread,
// with or without the screen lock held; never waits for the display.
int keyDown(int scanCode);
// clockSeconds: monotonic seconds in double, origin the backend's own.
double clockSeconds();
// sleepMs: suspends the program's thread for ms milliseconds; 0 or less
// returns at once. -1 waits for a key press, and a press that came since
// the last such wait ends it at once; without a screen, where no press can
// come, it returns at once.
void sleepMs(int ms);

}  // namespace facility
