// The desktop display chosen at run time (facility/desktop.h): the window's
// title and the key presses the player reads as commands.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>

#include "facility/desktop.h"
#include "keymap.h"
#include "platform.h"
#include "sdl/backend.h"

namespace facility {
namespace sdl {
namespace {

std::mutex deskMutex;
// The picture's hold, and whether the display has shown the page since the
// hold was let go; both under holdMutex, which `shown` signals.
std::mutex holdMutex;
std::condition_variable shown;
bool held = false;
bool showPending = false;
std::string pendingTitle;
bool titleChanged = false;

// Presses not yet read; when it is full the oldest are dropped.
constexpr std::size_t pressRoom = 64;
int presses[pressRoom];
std::size_t pressStart = 0;
std::size_t pressCount = 0;

}  // namespace

void applyTitle(Display& d) {
    std::lock_guard hold(deskMutex);
    if (!titleChanged || d.window == nullptr) return;
    SDL_SetWindowTitle(d.window, pendingTitle.c_str());
    titleChanged = false;
}

bool copyPageNow() {
    std::lock_guard hold(holdMutex);
    if (held && !showPending) return false;
    showPending = false;
    shown.notify_all();
    return true;
}

void notePressed(SDL_Scancode key) {
    const int code = detail::pcScanCode(key);
    if (code <= 0) return;
    std::lock_guard hold(deskMutex);
    if (pressCount == pressRoom) {
        pressStart = (pressStart + 1) % pressRoom;
        --pressCount;
    }
    presses[(pressStart + pressCount) % pressRoom] = code;
    ++pressCount;
}

void forgetPresses() {
    std::lock_guard hold(deskMutex);
    pressCount = 0;
}

}  // namespace sdl

namespace desktop {

void useDesktopDisplay() {
    detail::useDisplay({sdl::openDisplay, sdl::closeDisplay});
}

int nextKeyPress() {
    sdl::quitIfAsked();
    std::lock_guard hold(sdl::deskMutex);
    if (sdl::pressCount == 0) return -1;
    const int code = sdl::presses[sdl::pressStart];
    sdl::pressStart = (sdl::pressStart + 1) % sdl::pressRoom;
    --sdl::pressCount;
    return code;
}

void holdPicture(bool hold) {
    std::unique_lock lock(sdl::holdMutex);
    if (hold && sdl::showPending && sdl::displayStarted()) {
        // The page let go last is shown once before the picture is held
        // again, however soon that comes; a display that stopped is not
        // waited for.
        sdl::shown.wait_for(lock, std::chrono::milliseconds(100), [] { return !sdl::showPending; });
    }
    sdl::held = hold;
    sdl::showPending = !hold;
}

void setTitle(std::string_view title) {
    std::lock_guard hold(sdl::deskMutex);
    sdl::pendingTitle = std::string(title);
    sdl::titleChanged = true;
}

}  // namespace desktop
}  // namespace facility
