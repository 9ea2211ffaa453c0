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
