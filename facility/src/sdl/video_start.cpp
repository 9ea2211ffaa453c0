// Starting SDL's video: the drivers tried in turn, the window opened with
// the presenter chosen, and the reason, as one clause, when no screen opens.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sdl/backend.h"

namespace facility::sdl {
namespace {

// FACILITY_RENDER=gpu or surface forces the presenter; unset, or any other
// value, the backend takes the GPU where there is a real one.
enum class RenderChoice { automatic, gpu, surface };

RenderChoice renderChoice() {
    const char* value = std::getenv("FACILITY_RENDER");
    if (value == nullptr) return RenderChoice::automatic;
    if (std::strcmp(value, "gpu") == 0) return RenderChoice::gpu;
    if (std::strcmp(value, "surface") == 0) return RenderChoice::surface;
    return RenderChoice::automatic;
}

// SDL falls back to drivers that draw into memory when there is no display;
// a window that nobody can see is no window.
bool isVisible(const char* driver) {
    for (const char* headless : {"offscreen", "dummy", "evdev"}) {
        if (driver == nullptr || SDL_strcasecmp(driver, headless) == 0) return false;
    }
    return true;
}

bool isWayland(const char* driver) {
    return driver != nullptr && SDL_strcasecmp(driver, "wayland") == 0;
}

// Without a runtime directory there is no compositor to find, and Wayland's
// client library would say so on stderr.
bool mayTry(const char* driver) {
    if (!isVisible(driver)) return false;
    if (SDL_strcasecmp(driver, "wayland") != 0) return true;
    const char* runtime = SDL_getenv("XDG_RUNTIME_DIR");
    const char* socket = SDL_getenv("WAYLAND_DISPLAY");
    return (runtime != nullptr && *runtime != '\0') || (socket != nullptr && socket[0] == '/');
}

void setHints() {
    // Without this SDL puts even its window surface through OpenGL, which
    // costs several times more where there is no GPU.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Bypassing the compositor tears and drops the desktop's shadows.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // SIGINT and SIGTERM are ours (see catchQuitSignals): SDL would only
    // tell of them when its events are pumped, which a display thread
    // blocked in a stopped X server never does.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}

void noteSdlError(Display& d) {
    showText(SDL_GetError(), shownReason, d.noVideo, sizeof d.noVideo);
}

bool saysOutOfMemory(const char* error) {
    return error != nullptr && SDL_strcasecmp(error, "Out of memory") == 0;
}

}  // namespace

// Tries the video drivers in SDL's order; SDL_Quit forgets the hints, so
// they are given again before each try.
bool startVideo(Display& d) {
    d.noVideo[0] = '\0';
    d.noWayland[0] = '\0';
    if (const char* chosen = SDL_getenv("SDL_VIDEODRIVER")) {  // the user's own choice
        // Left to SDL, Wayland's client library would say why on stderr.
        if (isWayland(chosen) && !mayTry(chosen)) return false;
        setHints();
        if (SDL_Init(SDL_INIT_VIDEO) == 0) {
            if (isVisible(SDL_GetCurrentVideoDriver())) return true;
            char name[64];
            showText(chosen, shownName, name, sizeof name);
            std::snprintf(d.noVideo, sizeof d.noVideo, "SDL_VIDEODRIVER=%s shows no window", name);
        } else {
            noteSdlError(d);
            if (isWayland(chosen)) std::snprintf(d.noWayland, sizeof d.noWayland, "%s", d.noVideo);
        }
        SDL_Quit();
        return false;
    }
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* driver = SDL_GetVideoDriver(i);
        if (!mayTry(driver)) continue;
        setHints();
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
        if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
        noteSdlError(d);
        if (isWayland(driver)) std::snprintf(d.noWayland, sizeof d.noWayland, "%s", d.noVideo);
        SDL_Quit();
    }
    return false;
}

// Probing for a GPU needs a window that OpenGL can draw in; where the probe
// finds none the same window keeps the surface.
bool openWithPresenter(Display& d, bool fullScreen) {
    const RenderChoice choice = renderChoice();
    const bool tryGpu =
        choice == RenderChoice::gpu || (choice == RenderChoice::automatic && gpuMayBeThere());
    if (tryGpu && openWindow(d, fullScreen, SDL_WINDOW_OPENGL)) {
        if (gpuStart(d, choice == RenderChoice::gpu)) {
            d.render = Render::gpu;
            return true;
        }
    }
    if (d.window == nullptr && !openWindow(d, fullScreen, surfaceWindowFlags())) return false;
    d.render = Render::surface;
    return surfaceStart(d);
}

// Which display was tried and what stood in the way.
void explainFailure(Display& d, int width, int height, bool videoStarted) {
    const char* sdl = SDL_GetError();
    if ((videoStarted && saysOutOfMemory(sdl)) || saysOutOfMemory(d.noVideo)) {
        detail::setScreenFailure("out of memory");
        return;
    }
    const char* x = SDL_getenv("DISPLAY");
    const bool hasX = x != nullptr && *x != '\0';
    const char* driver = videoStarted ? SDL_GetCurrentVideoDriver() : nullptr;
    const char* chosen = SDL_getenv("SDL_VIDEODRIVER");
    const char* socket = SDL_getenv("WAYLAND_DISPLAY");
    const bool hasWayland = socket != nullptr && *socket != '\0';
    // Where X was not tried, the Wayland display was, or would have been.
    const bool waylandTried = !videoStarted && !(hasX && chosen == nullptr) &&
                              ((chosen != nullptr && SDL_strcasecmp(chosen, "wayland") == 0) ||
                               (chosen == nullptr && hasWayland));
    char name[64] = "";
    char where[96] = "";
    if (isWayland(driver) || waylandTried) {
        showText(hasWayland ? socket : "wayland-0", shownName, name, sizeof name);
        std::snprintf(where, sizeof where, " on the Wayland display %s", name);
    } else if (hasX && (chosen == nullptr || SDL_strcasecmp(chosen, "x11") == 0)) {
        showText(x, shownName, name, sizeof name);
        std::snprintf(where, sizeof where, " on display %s", name);
    }
    char why[160] = "";
    if (!videoStarted && !hasX && chosen == nullptr && !hasWayland) {
        std::snprintf(why, sizeof why, "DISPLAY is not set and no Wayland compositor was found");
    } else if (waylandTried) {
        // Not tried at all: a relative socket name lies in the runtime
        // folder, and without one the compositor is not even looked for.
        const char* reason = d.noWayland;
        if (reason[0] == '\0') {
            reason = "XDG_RUNTIME_DIR is not set";
        } else if (SDL_strcasecmp(reason, "wayland not available") == 0) {
            reason = "no Wayland compositor there";
        }
        std::snprintf(why, sizeof why, "%s", reason);
    } else if (!videoStarted) {
        const char* noX = hasX && chosen == nullptr ? whyNoXServer(x) : nullptr;
        std::snprintf(why, sizeof why, "%s", noX != nullptr ? noX : d.noVideo);
    } else {
        showText(sdl, shownReason, why, sizeof why);
    }
    if (why[0] == '\0') std::snprintf(why, sizeof why, "the window system gave no reason");
    char message[320];
    std::snprintf(message, sizeof message, "cannot open %s %dx%d screen%s (%s)",
                  detail::articleBefore(width), width, height, where, why);
    detail::setScreenFailure(message);
}

}  // namespace facility::sdl
