// Keys: which physical keys are down, as PC scan codes, sampled by the
// display thread and read by the program through keyDown.
#include <algorithm>
#include <atomic>
#include <iterator>

#include "facility/desktop.h"
#include "facility/facility.h"
#include "keymap.h"
#include "sdl/backend.h"

namespace facility {
namespace sdl {
namespace {

// SDL numbers its scancodes as the USB keyboard usages, which the shared
// key table is keyed by.
static_assert(SDL_SCANCODE_A == 4 && SDL_SCANCODE_ESCAPE == 41 && SDL_SCANCODE_KP_8 == 96 &&
              SDL_SCANCODE_NONUSBACKSLASH == 100 && SDL_SCANCODE_LCTRL == 224);

int pcScanCode(SDL_Scancode key) {
    return detail::pcScanCode(static_cast<int>(key));
}

}  // namespace

// Reads which keys are down now, every key up without the focus; returns
// whether one went down since the last reading.
bool readKeys(Display& d, bool (&down)[keyCount]) {
    std::fill(std::begin(down), std::end(down), false);
    if (d.focused) {
        int count = 0;
        const Uint8* state = SDL_GetKeyboardState(&count);
        for (int key = 0; key < count; ++key) {
            if (state[key]) down[pcScanCode(static_cast<SDL_Scancode>(key))] = true;
        }
        readGamepads(d, down);
        down[0] = false;
        // The picture and session keys are the facility's own, never the
        // program's.
        down[detail::pcScanCode(SDL_SCANCODE_F12)] = false;
        down[detail::pcScanCode(SDL_SCANCODE_F9)] = false;
    }
    bool pressed = false;
    for (int code = 0; code < keyCount; ++code) {
        pressed = pressed || (down[code] && !d.wasDown[code]);
        d.wasDown[code] = down[code];
    }
    return pressed;
}

void publishKeys(const bool (&down)[keyCount]) {
    std::atomic<bool>* held = backend().keyHeld;
    for (int code = 0; code < keyCount; ++code)
        held[code].store(down[code], std::memory_order_relaxed);
}

void releaseAllKeys() {
    for (auto& key : backend().keyHeld)
        key.store(false, std::memory_order_relaxed);
}

}  // namespace sdl

int desktop::keyDown(int scanCode) {
    sdl::quitIfAsked();
    if (scanCode < 0 || scanCode >= sdl::keyCount) return 0;
    return sdl::backend().keyHeld[scanCode].load(std::memory_order_relaxed) ? -1 : 0;
}

}  // namespace facility
