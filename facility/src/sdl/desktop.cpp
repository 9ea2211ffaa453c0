// The desktop display chosen at run time (facility/desktop.h): the window's
// title and the key presses the player reads as commands.
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>

#include "facility/desktop.h"
#include "keymap.h"
#include "platform.h"
#include "sdl/backend.h"

namespace facility {
namespace sdl {

void applyTitle(Display& d) {
    Backend::Desk& desk = backend().desk;
    std::lock_guard hold(desk.mutex);
    if (!desk.titleChanged || d.window == nullptr) return;
    SDL_SetWindowTitle(d.window, desk.pendingTitle.c_str());
    desk.titleChanged = false;
}

bool copyPageNow() {
    Backend::Hold& h = backend().hold;
    std::lock_guard hold(h.mutex);
    if (h.held && !h.showPending) return false;
    h.showPending = false;
    h.shown.notify_all();
    return true;
}

void notePressed(SDL_Scancode key) {
    const int code = detail::pcScanCode(key);
    if (code <= 0) return;
    Backend::Desk& desk = backend().desk;
    constexpr std::size_t room = Backend::pressRoom;
    std::lock_guard hold(desk.mutex);
    if (desk.pressCount == room) {
        desk.pressStart = (desk.pressStart + 1) % room;
        --desk.pressCount;
    }
    desk.presses[(desk.pressStart + desk.pressCount) % room] = code;
    ++desk.pressCount;
}

void forgetPresses() {
    Backend::Desk& desk = backend().desk;
    std::lock_guard hold(desk.mutex);
    desk.pressCount = 0;
}

int quitStatus() {
    Backend::Desk& desk = backend().desk;
    std::lock_guard hold(desk.mutex);
    if (!desk.messageAtQuit.empty()) {
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, desk.messageAtQuit.c_str());
    }
    return desk.statusAtQuit;
}

}  // namespace sdl

namespace desktop {

void useDesktopDisplay() {
    detail::useDisplay({sdl::openDisplay, sdl::closeDisplay});
}

int nextKeyPress() {
    sdl::quitIfAsked();
    sdl::Backend::Desk& desk = sdl::backend().desk;
    std::lock_guard hold(desk.mutex);
    if (desk.pressCount == 0) return -1;
    const int code = desk.presses[desk.pressStart];
    desk.pressStart = (desk.pressStart + 1) % sdl::Backend::pressRoom;
    --desk.pressCount;
    return code;
}

void holdPicture(bool hold) {
    sdl::Backend::Hold& h = sdl::backend().hold;
    std::unique_lock lock(h.mutex);
    if (hold && h.showPending && sdl::displayStarted()) {
        // The page let go last is shown once before the picture is held
        // again, however soon that comes; a display that stopped is not
        // waited for.
        h.shown.wait_for(lock, std::chrono::milliseconds(100), [&h] { return !h.showPending; });
    }
    h.held = hold;
    h.showPending = !hold;
    lock.unlock();
    if (!hold) sdl::onShownChanged();
}

void setQuitStatus(int status, std::string_view message) {
    sdl::Backend::Desk& desk = sdl::backend().desk;
    std::lock_guard hold(desk.mutex);
    desk.statusAtQuit = status;
    desk.messageAtQuit = std::string(message);
}

void setTitle(std::string_view title) {
    sdl::Backend::Desk& desk = sdl::backend().desk;
    std::unique_lock hold(desk.mutex);
    desk.pendingTitle = std::string(title);
    desk.titleChanged = true;
    hold.unlock();
    sdl::wakeDisplay();
}

}  // namespace desktop
}  // namespace facility
