// The canvas backend: the visible page goes to a <canvas> of the picture's
// size, keys come from the page's key events, the clock is performance.now()
// and sleeping hands the browser its turn (Asyncify unwinds the program's
// stack and rewinds it when the browser calls back). There is no display
// thread: the refresh happens on the program's own thread, whenever it
// sleeps and, for a loop that never sleeps, about every 10 ms of its work,
// and the canvas takes what it staged at the browser's next animation frame.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "../keymap.h"
#include "../platform.h"
#include "facility/facility.h"
#include "key_names.h"

extern "C" {
// canvas_backend.js. webOpen is given where the key states are (`keyCount`
// bytes, 1 while held, written by the page) and where the count of key
// polls is (a 32-bit word the page reads), so that the script knows no
// layout of its own.
int webOpen(int width, int height, unsigned char* keys, int keyCount, const std::uint32_t* polls);
void webClose();
void webScreenFailed(const char* reason);
// The scan code each gamepad control holds, `count` of them in the order of
// GamepadKeys' fields.
void webGamepadKeys(const int* codes, int count);
void webNameKey(const char* name, int scanCode);
// The rectangle changed in the RGBA picture at `pixels`: the page puts it on
// the canvas in its next animation frame, from the picture as it is then.
void webStageRect(const void* pixels, int width, int height, int x, int y, int w, int h);
void webFrameShown();
void webSleepUntil(double untilMs);
void webYield();
void webWaitPress();
}

namespace facility {
namespace {

constexpr int keyCount = 128;
// How much work a loop does between two turns of the browser: the rhythm of
// the desktop's display thread.
constexpr double yieldEveryMs = 10.0;
// The clock is a call into the page's script: a loop that polls a key every
// frame and never sleeps reads it only every few polls.
constexpr int pollsPerClockRead = 8;
int pollsSinceClockRead = 0;

// Written by the page's key handlers as each event arrives; the poll count
// is read by the page.
unsigned char keys[keyCount];
std::uint32_t polls = 0;
// What keyDown reads: the page's keys as they stood when the program last
// did not hold the screen. Events arrive only while the program gives the
// browser its turn, and a loop that does not sleep gives it inside a frame
// too: there they wait for the frame's end, as on the desktop, where the
// display thread changes the keys only under the screen lock.
unsigned char frameKeys[keyCount];
bool keysMoved = false;

void takeKeys() {
    if (!keysMoved || detail::programHoldsScreen()) return;
    std::copy(std::begin(keys), std::end(keys), std::begin(frameKeys));
    keysMoved = false;
}

// The browser had its turn: its key events are in `keys`.
void turned() {
    keysMoved = true;
    takeKeys();
}

bool opened = false;
double lastTurnMs = 0.0;
// The visible page's pixels as the canvas takes them: bytes R, G, B, A.
std::vector<std::uint32_t> rgba;
detail::ChangedRegion region;

// 0xAARRGGBB to the bytes R, G, B, 255 in memory (a little-endian word
// 0xFFBBGGRR): alpha has no effect on the screen, so it is always opaque.
inline std::uint32_t canvasPixel(std::uint32_t p) {
    return 0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
}

// Stages the changed parts of the visible page for the canvas, unless the
// program holds the screen lock: a frame between lockScreen and
// unlockScreen is never shown. The canvas takes the staged picture once an
// animation frame, as it stands then: the program does not run meanwhile,
// so that is the page shown at the program's last turn, whole.
void refresh() {
    if (!opened || detail::programHoldsScreen()) return;
    {
        std::lock_guard hold(detail::screenMutex());
        detail::takeChangedRegion(region);
        if (region.pixels == nullptr || region.count == 0) return;
        for (int i = 0; i < region.count; ++i) {
            const detail::Rect& r = region.rects[i];
            for (int y = r.y0; y <= r.y1; ++y) {
                const std::size_t row = static_cast<std::size_t>(y) * region.width;
                for (int x = r.x0; x <= r.x1; ++x)
                    rgba[row + x] = canvasPixel(region.pixels[row + x]);
            }
        }
    }
    for (int i = 0; i < region.count; ++i) {
        const detail::Rect& r = region.rects[i];
        webStageRect(rgba.data(), region.width, region.height, r.x0, r.y0, r.x1 - r.x0 + 1,
                     r.y1 - r.y0 + 1);
    }
    webFrameShown();
}

// A loop that does not sleep still lets the browser draw and deliver keys.
void turnIfDue() {
    if (++pollsSinceClockRead < pollsPerClockRead) return;
    pollsSinceClockRead = 0;
    if (emscripten_get_now() - lastTurnMs < yieldEveryMs) return;
    refresh();
    webYield();
    turned();
    lastTurnMs = emscripten_get_now();
}

}  // namespace

namespace detail {

bool backendOpen(int width, int height, bool) {
    std::fill(std::begin(keys), std::end(keys), 0);
    std::fill(std::begin(frameKeys), std::end(frameKeys), 0);
    keysMoved = false;
    const int status = webOpen(width, height, keys, keyCount, &polls);
    if (status != 0) {
        const char* reason =
            status == 1 ? "no canvas on the page" : "the browser gives no 2D drawing on the canvas";
        setScreenFailure(reason);
        webScreenFailed(reason);
        return false;
    }
    for (int i = 0; i < keyNameCount; ++i)
        webNameKey(keyNames[i].code, pcScanCode(keyNames[i].key));
    const GamepadKeys pad = gamepadKeys();
    const int padCodes[] = {pad.a,
                            pad.b,
                            pad.x,
                            pad.y,
                            pad.leftShoulder,
                            pad.rightShoulder,
                            pad.back,
                            pad.start,
                            pad.dpadUp,
                            pad.dpadDown,
                            pad.dpadLeft,
                            pad.dpadRight,
                            pad.stickUp,
                            pad.stickDown,
                            pad.stickLeft,
                            pad.stickRight};
    webGamepadKeys(padCodes, static_cast<int>(std::size(padCodes)));
    rgba.assign(static_cast<std::size_t>(width) * height, canvasPixel(backgroundColour));
    opened = true;
    lastTurnMs = emscripten_get_now();
    return true;
}

void backendClose() {
    if (!opened) return;
    opened = false;
    webClose();
    std::fill(std::begin(frameKeys), std::end(frameKeys), 0);
    keysMoved = false;
    rgba = {};
}

}  // namespace detail

int keyDown(int scanCode) {
    ++polls;
    turnIfDue();
    takeKeys();
    if (scanCode < 0 || scanCode >= keyCount) return 0;
    return frameKeys[scanCode] ? -1 : 0;
}

double clockSeconds() {
    return emscripten_get_now() / 1000.0;
}

void sleepMs(int ms) {
    if (ms == -1) {
        // Without a screen no key reaches the program.
        if (!opened) return;
        refresh();
        webWaitPress();
    } else if (ms > 0) {
        // The sleep counts from the call: showing the picture is part of it.
        const double until = emscripten_get_now() + ms;
        refresh();
        webSleepUntil(until);
    } else {
        turnIfDue();
        return;
    }
    turned();
    lastTurnMs = emscripten_get_now();
}

}  // namespace facility
