// What SDL does not tell of a Wayland connection: its loss. SDL turns a
// broken connection into a quit event, which would end the program as if
// the user had asked; so the connection is looked at after each pump, and
// a broken one is said as the display lost.
#include <SDL_syswm.h>
#include <wayland-client.h>

#include <cstdio>

#include "sdl/backend.h"

namespace facility::sdl {

void watchWayland(Display& d) {
    d.wayland = nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (d.window == nullptr || !SDL_GetWindowWMInfo(d.window, &info)) return;
    if (info.subsystem == SDL_SYSWM_WAYLAND) d.wayland = info.info.wl.display;
}

int waylandWaitFd(Display& d) {
    auto* display = static_cast<wl_display*>(d.wayland);
    // Events read but not handed out yet would not show on the connection.
    if (wl_display_prepare_read(display) != 0) return -1;
    wl_display_cancel_read(display);
    wl_display_flush(display);
    return wl_display_get_fd(display);
}

void stopIfWaylandLost(Display& d) {
    if (d.wayland == nullptr) return;
    if (wl_display_get_error(static_cast<wl_display*>(d.wayland)) == 0) return;
    const char* socket = SDL_getenv("WAYLAND_DISPLAY");
    char name[64];
    showText(socket != nullptr && *socket != '\0' ? socket : "wayland-0", shownName, name,
             sizeof name);
    std::snprintf(d.lostLine, sizeof d.lostLine, "lost the display %s", name);
    stopForGood(d.lostLine);
}

}  // namespace facility::sdl
