// The display, keyboard and clock facility: everything a program may call.
//
// A screen is a set of pages of 32-bit pixels 0xAARRGGBB, each a whole
// frame. Drawing goes to the work page; the display thread shows the visible
// page as it changes (setPages, flipPages, unlockScreen), once a refresh of
// the output at the most, and about every 10 ms while the page shown is
// drawn on. Alpha has no effect: drawing replaces pixels and only red,
// green and blue are shown. The background is 0xFF000000.
//
// Coordinates are singles in pixels, origin top left, y down, rounded to the
// nearest pixel with halves away from zero. All drawing is clipped to the
// page analytically: any coordinates (huge, infinite) cost bounded work and
// write nothing outside the page; a NaN coordinate draws nothing.
//
// Locking: one screen lock is shared with the display thread. Every
// operation takes it for its own duration unless the caller holds it
// (lockScreen). Drawing on a page that is not visible takes no lock, since
// the display thread never reads such a page. Without an open screen the
// drawing, page and lock operations do nothing.
#pragma once

#include <cstdint>
#include <string_view>

namespace facility {

using Colour = std::uint32_t;

inline constexpr Colour backgroundColour = 0xFF000000u;

// Opens the screen: width x height, `pages` pages (at least 1), all pixels
// the background, work and visible page 0. Flags 1 asks for full screen;
// `rate` 0 is the display's own (no other rate is kept to). Returns 0 on
// success, non-zero when not even a window opens, and also for a size or
// page count it cannot hold (a side above 16384, more than 16 pages, more
// than 2^28 pixels in all) and for any depth but 32 bits per pixel. Opening
// again first closes the open screen.
int openScreen(int width, int height, int bitsPerPixel, int pages, int flags, int rate);
// The same by mode number; mode 19 is 800 x 600. Unknown modes fail.
int openScreen(int mode, int bitsPerPixel, int pages, int flags, int rate);
// Why the last openScreen failed, to follow the program's name in a message:
// "out of memory", or what was tried and why it failed, such as "cannot open
// a 640x480 screen on display :93 (no X server there)". Empty after success.
std::string_view screenFailure();
// Closes the screen and gives the display back as it was. Also runs at exit.
void closeScreen();

int screenWidth();   // 0 without a screen
int screenHeight();  // 0 without a screen

// Chooses the work page and the visible page. A newly visible page is shown
// whole at the next refresh. A page number the screen does not have leaves
// that choice unchanged.
void setPages(int workPage, int visiblePage);

// Holds the screen lock: no refresh until unlockScreen. A second lock does
// nothing.
void lockScreen();
// Marks rows firstRow..lastRow changed (-1, -1: all; other rows are cut to
// the page, and first > last marks none) if the work page is the visible
// one, then releases the lock.
void unlockScreen(int firstRow = -1, int lastRow = -1);

// Copies page `fromPage` onto page `toPage` (-1: the work page and the
// visible page); a visible destination is shown at the next refresh, in the
// parts that changed. A page number the screen does not have does nothing.
// Clearing and copying touch only the parts of a page that were drawn on.
void flipPages(int fromPage = -1, int toPage = -1);

// Fills the work page with the background.
void clearScreen();

// One pixel at (x, y), each rounded to the nearest pixel, halves away from
// zero: it is drawn when -0.5 < x < width - 0.5 and -0.5 < y < height - 0.5,
// and nothing is drawn otherwise or for a NaN.
void drawPixel(float x, float y, Colour colour);
// A one-pixel line from (x1, y1) to (x2, y2), both ends drawn: along the
// longer axis one pixel per step, the other coordinate the nearest to the
// true line between the rounded ends; the same pixels either way round.
// Clipping keeps exactly the pixels of the whole line for ends within 2^56;
// farther ends (and infinite ones, taken as very far in their direction)
// are first brought in along the line in double precision.
void drawLine(float x1, float y1, float x2, float y2, Colour colour);
// An ellipse around (cx, cy). `aspect` is the y radius over the x radius
// (0.0: the screen's own, 4/3 x height / width, round at 640 x 480); above 1
// the y radius is `radius`, else the x radius is. The arc runs
// anticlockwise (as seen on screen) from arcStart to arcEnd radians, angle 0
// pointing right; 0.0 to 6.283186 is the whole circle, as is any arc
// reaching within 1e-5 of a whole turn. Not filled, the arc of the one-pixel
// 8-connected outline (the filled shape's pixels next to one outside it);
// `filled` sets the arc's whole sector, centre included. A pixel is inside
// when its centre is within the radii plus half a pixel; radius 0 is the
// centre pixel. A negative radius or aspect, a NaN or an infinite arc end
// draws nothing.
void drawCircle(float cx, float cy, float radius, Colour colour, float aspect, float arcStart,
                float arcEnd, bool filled);
// Text in 8 x 8 cells from the top-left corner (x, y), 8 pixels apart; only
// glyph pixels are set. Printable ASCII has glyphs; other bytes are blank.
void drawText(float x, float y, std::string_view text, Colour colour);
// For frames run only to reach a later one (a player's seek, a replay's
// frames before the first it writes): while on, drawPixel, drawPixelsWhere,
// drawLine, drawCircle and drawText leave the pages as they are, whatever
// the backend. Clearing, copying and choosing pages still work, so a page
// that its frame clears and draws over whole is exact again from the first
// frame drawn after. Off at start; memory::reset turns it off.
void skipDrawing(bool skip);
// False while the drawing calls draw nothing (skipDrawing). A game may then
// leave out work whose only product is drawing, never work that changes its
// state.
bool drawingOn();

// F12 on the desktop saves the picture shown (the visible page, 1:1) as a
// PNG file NAME-YYYY-MM-DD-HHMMSS.png in the user's pictures folder, and is
// no key of the program: keyDown never sees it. NAME is the program's own
// name unless set here (a player may name the program it shows); an empty
// name restores that.
void setPictureName(std::string_view name);

// F9 on the desktop asks the program to save its session so far, and is no
// key of the program either: the presses since the last call (0 without a
// desktop keyboard, as on the in-memory backend and in a web page).
int sessionKeyPresses();

// PC set-1 scan code of a physical key: -1 while held, else 0; 0 outside
// 0..127. A key counts only while it is held at the latest sample.
int keyDown(int scanCode);

// Which key each control of a gamepad (in the common layout: A, B, X, Y at
// the right, the D-pad, the left stick) holds, by scan code; 0 holds none.
// A control held is that key held to keyDown, the keyboard's own key, so a
// player may use either or both. The stick holds a direction's key while
// pushed more than half-way that way. Until this is called gamepads hold
// nothing; a gamepad plugged in or pulled out leaves no key held by it.
struct GamepadKeys {
    int a = 0, b = 0, x = 0, y = 0;
    int leftShoulder = 0, rightShoulder = 0, back = 0, start = 0;
    int dpadUp = 0, dpadDown = 0, dpadLeft = 0, dpadRight = 0;
    int stickUp = 0, stickDown = 0, stickLeft = 0, stickRight = 0;
};
void setGamepadKeys(const GamepadKeys& keys);

// Monotonic seconds, arbitrary origin.
double clockSeconds();
// Suspends the caller: 0 or less returns at once; -1 waits for a key press,
// and a press not yet consumed ends the wait at once.
void sleepMs(int ms);

// Restarts the random sequence; the same seed gives the same sequence.
void seedRandom(double seed);
// The next uniform double in [0, 1), made of 32 random bits: k / 2^32.
double random01();
// The name of the generator behind random01, as recorded sessions name it.
std::string_view randomGeneratorName();

// The text of a number, held in place (no allocation).
struct NumberText {
    char chars[24];
    int length;
    std::string_view view() const { return {chars, static_cast<std::size_t>(length)}; }
    operator std::string_view() const { return view(); }
};

// Decimal, "-" before negatives, no leading blank.
NumberText formatInt(std::int32_t value);
// Seven significant digits as %.7g gives them, with no final ".": 1000 is
// "1000", 1000.5 "1000.5", 0.4 "0.4", -0.2 "-0.2", -0.0 "-0"; exponents as
// "1e+10" and "1.5e-07"; "inf", "-inf", and "nan" for every NaN.
NumberText formatSingle(float value);

}  // namespace facility
