// A page program for the canvas backend's lock contract: each frame holds
// the screen for 30 ms of key polls, long enough that the loop gives the
// browser its turns inside the frame, and tells the page whether Right
// changed while it held the screen, and whether it was down. Escape held
// at the end of a frame ends it.
#include <emscripten.h>

#include "facility/facility.h"

namespace {
constexpr int right = 77, escape = 1;
}

int main() {
    if (facility::openScreen(16, 16, 32, 2, 0, 0) != 0) return 1;
    for (;;) {
        facility::lockScreen();
        const int first = facility::keyDown(right);
        int changes = 0;
        const double start = facility::clockSeconds();
        while (facility::clockSeconds() - start < 0.03)
            changes += facility::keyDown(right) != first;
        facility::unlockScreen();
        EM_ASM({ Module.frameSeen($0, $1); }, first != 0, changes);
        if (facility::keyDown(escape)) break;
        facility::sleepMs(5);
    }
    facility::closeScreen();
    return 0;
}
