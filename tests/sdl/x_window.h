// What the SDL2 backend's real-window tests share: waiting on a condition,
// the tests' own connection to the X server, and finding a process's window.
#pragma once

#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace sdl_tests {

using Clock = std::chrono::steady_clock;

inline bool waitUntil(const std::function<bool()>& done, double seconds = 2.0) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    return true;
}

// Our own connection to the X server, for reading back and for the events
// a window manager or a user would send.
inline Display* xDisplay() {
    static Display* const d = [] {
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        return XOpenDisplay(nullptr);
    }();
    return d;
}

inline Window rootWindow() {
    return DefaultRootWindow(xDisplay());
}

// The mapped top-level window of process `pid`, or 0.
inline Window windowOf(pid_t pid) {
    Display* d = xDisplay();
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(d, rootWindow(), &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* value = nullptr;
        if (XGetWindowProperty(d, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                               &items, &after, &value) == Success &&
            value != nullptr) {
            if (items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(value)) == pid) {
                XWindowAttributes a;
                if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable) {
                    found = children[i];
                }
            }
            XFree(value);
        }
    }
    if (children != nullptr) XFree(children);
    return found;
}

}  // namespace sdl_tests
