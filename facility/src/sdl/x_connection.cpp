// What SDL does not tell of the X connection: why none opens, and its loss.
// Xlib is called here and nowhere else.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sdl/backend.h"

namespace {

// No allocation: memory may be what ran out.
const char* lostTheDisplay(::Display* x) {
    char name[64];
    facility::sdl::showText(x != nullptr ? DisplayString(x) : "", facility::sdl::shownName, name,
                            sizeof name);
    char* line = facility::sdl::backend().display.lostLine;
    std::snprintf(line, sizeof facility::sdl::Display::lostLine, "lost the display %s", name);
    return line;
}

// Xlib calls this when the connection breaks: the X server ended, it
// dropped us, or memory for the connection's buffers ran out. Xlib's own
// handler would exit() from the display thread, whose exit handlers then
// wait for that very thread.
int onLostConnection(::Display* x) {
    facility::sdl::stopForGood(errno == ENOMEM ? "out of memory" : lostTheDisplay(x));
}

// The X server refused one of our requests. Nothing SDL sends is expected to
// fail (SDL puts its own handler in place around the requests that may),
// so this is a window gone under us, destroyed by another client: the
// display is lost to the program.
int onRequestFailed(::Display* x, XErrorEvent*) {
    facility::sdl::stopForGood(lostTheDisplay(x));
}

// Whether a local X server listens for display number `number`, on its
// abstract socket or the one in the file system.
bool listens(const std::string& number) {
    const std::string path = "/tmp/.X11-unix/X" + number;
    for (const bool abstract : {true, false}) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::size_t at = abstract ? 1 : 0;
        if (path.size() + at >= sizeof address.sun_path) return false;
        std::memcpy(address.sun_path + at, path.c_str(), path.size());
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + at + path.size());
        const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
        close(fd);
        if (connected) return true;
    }
    return false;
}

}  // namespace

namespace facility::sdl {

void watchForLostDisplay() {
    XSetIOErrorHandler(onLostConnection);
    XSetErrorHandler(onRequestFailed);
}

void watchX(Display& d) {
    d.x = nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (d.window == nullptr || !SDL_GetWindowWMInfo(d.window, &info)) return;
    if (info.subsystem == SDL_SYSWM_X11) d.x = info.info.x11.display;
}

namespace {

Bool isFocusChange(::Display*, XEvent* event, XPointer seen) {
    if (event->type == FocusIn || event->type == FocusOut) *reinterpret_cast<bool*>(seen) = true;
    return False;  // looked at, left in the queue
}

}  // namespace

bool xFocusChangeComing(Display& d) {
    auto* x = static_cast<::Display*>(d.x);
    bool seen = false;
    XEvent event;
    XCheckIfEvent(x, &event, isFocusChange, reinterpret_cast<XPointer>(&seen));
    return seen;
}

int xWaitFd(Display& d) {
    auto* x = static_cast<::Display*>(d.x);
    // Events read in passing (a present waits for the X server's reply)
    // sit in Xlib's queue, and the connection would not tell of them.
    if (XEventsQueued(x, QueuedAfterFlush) > 0) return -1;
    return ConnectionNumber(x);
}

const char* whyNoXServer(const char* name) {
    if (::Display* x = XOpenDisplay(name)) {
        XCloseDisplay(x);
        return nullptr;  // the X server is there: the reason is SDL's
    }
    // "host:N.S", "unix:N" or ":N"
    const std::string display = name;
    const std::size_t colon = display.rfind(':');
    if (colon == std::string::npos) return "not a display name";
    const std::string host = display.substr(0, colon);
    std::string number = display.substr(colon + 1);
    number = number.substr(0, number.find('.'));
    if (host.empty() || host == "unix") {
        return listens(number) ? "the X server refused the connection" : "no X server there";
    }
    return "no X server answered";
}

}  // namespace facility::sdl
