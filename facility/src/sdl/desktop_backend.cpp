// The SDL2 backend as a program's own: its display is the screen's, and
// keyDown, clockSeconds and sleepMs are the desktop's.
#include "facility/desktop.h"
#include "facility/facility.h"
#include "platform.h"
#include "sdl/backend.h"

namespace facility {

namespace detail {

bool backendOpen(int width, int height, bool fullScreen) {
    return sdl::openDisplay(width, height, fullScreen);
}

void backendClose() {
    sdl::closeDisplay();
}

}  // namespace detail

int keyDown(int scanCode) {
    return desktop::keyDown(scanCode);
}

double clockSeconds() {
    return desktop::clockSeconds();
}

void sleepMs(int ms) {
    desktop::sleepMs(ms);
}

}  // namespace facility
