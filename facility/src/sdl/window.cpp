// The window: opening it centred or over the whole display, its events, and
// switching between full screen and the window on Alt+Enter.
#include <algorithm>
#include <cerrno>

#include "sdl/backend.h"
#include "sdl/session_key.h"

namespace facility::sdl {
namespace {

// SDL waits for the window manager at each switch, up to a tenth of a
// second without one. Between two switches the display thread copies, reads
// keys and handles events for at least this long, so that a burst of
// Alt+Enter cannot starve them; the presses of a burst fold into the mode
// the last one asked for.
constexpr auto switchGap = std::chrono::milliseconds(150);

int hiDpiScale(int width, int height) {
    // A Wayland compositor has a scale for each output, the user's word on
    // its density: the window is sized in its units, and its drawable has
    // that many pixels to a unit. X11 reports no scale of its own; take it
    // from the density, and never larger than the desktop.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && SDL_strcasecmp(driver, "wayland") == 0) return 1;
    float dpi = 0;
    if (SDL_GetDisplayDPI(0, &dpi, nullptr, nullptr) != 0 || dpi <= 0) return 1;
    int scale = std::max(1, static_cast<int>(dpi / 96.0f + 0.25f));
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        while (scale > 1 && (width * scale > usable.w || height * scale > usable.h))
            --scale;
    }
    return scale;
}

void toWindow(Display& d) {
    SDL_SetWindowFullscreen(d.window, 0);
    SDL_SetWindowSize(d.window, d.width * d.windowScale, d.height * d.windowScale);
    SDL_SetWindowPosition(d.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    d.fullScreen = false;
}

// Where no window manager runs, asking for full screen changes nothing but
// SDL's idea of the size: so the window is first put over the whole display
// by hand, which a window manager then takes over.
void toFullScreen(Display& d) {
    SDL_Rect bounds;
    const int index = std::max(0, SDL_GetWindowDisplayIndex(d.window));
    if (SDL_GetDisplayBounds(index, &bounds) == 0) {
        SDL_SetWindowPosition(d.window, bounds.x, bounds.y);
        SDL_SetWindowSize(d.window, bounds.w, bounds.h);
    }
    d.fullScreen = SDL_SetWindowFullscreen(d.window, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
    if (!d.fullScreen) toWindow(d);
}

bool isAltEnter(const SDL_KeyboardEvent& key) {
    return (key.keysym.scancode == SDL_SCANCODE_RETURN ||
            key.keysym.scancode == SDL_SCANCODE_KP_ENTER) &&
           (key.keysym.mod & KMOD_ALT) != 0 && key.repeat == 0;
}

}  // namespace

bool openWindow(Display& d, bool fullScreen, Uint32 extraFlags) {
    const char* title = program_invocation_short_name;
    // The drawable at the output's own pixels: without this a compositor
    // scaling its output (Wayland, scale 2) scales the whole window itself,
    // and a whole-number scale would not be one on the screen.
    extraFlags |= SDL_WINDOW_ALLOW_HIGHDPI;
    d.windowScale = hiDpiScale(d.width, d.height);
    SDL_Rect bounds;
    if (fullScreen && SDL_GetDisplayBounds(0, &bounds) == 0) {
        // Desktop full screen: the display keeps its mode, so a crash or a
        // kill cannot leave the desktop at the program's size. The window
        // starts over the whole display for the case of no window manager.
        d.window = SDL_CreateWindow(title, bounds.x, bounds.y, bounds.w, bounds.h,
                                    SDL_WINDOW_FULLSCREEN_DESKTOP | extraFlags);
        d.fullScreen = d.window != nullptr;
    }
    if (d.window == nullptr) {
        d.window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    d.width * d.windowScale, d.height * d.windowScale, extraFlags);
    }
    if (d.window == nullptr) return false;
    d.wantFullScreen = d.fullScreen;
    d.focused = (SDL_GetWindowFlags(d.window) & SDL_WINDOW_INPUT_FOCUS) != 0;
    watchWayland(d);
    watchX(d);
    readOutputPeriod(d);
    return true;
}

void closeWindow(Display& d) {
    if (d.window != nullptr) SDL_DestroyWindow(d.window);
    d.window = nullptr;
}

// Starts a switch when the last press asked for the other mode and the
// previous switch is far enough behind.
void switchModeIfAsked(Display& d) {
    if (d.wantFullScreen == d.fullScreen) return;
    if (Clock::now() - d.lastSwitch < switchGap) return;
    if (d.wantFullScreen) {
        toFullScreen(d);
    } else {
        toWindow(d);
    }
    d.wantFullScreen = d.fullScreen;  // a refused full screen is not asked again
    d.needPresent = true;
    d.lastSwitch = Clock::now();
    readOutputPeriod(d);
}

void handleEvents(Display& d) {
    // One pump a refresh: SDL_PollEvent would pump again for every event
    // it hands out, and a pump asks the X connection each time.
    stopUnlessRoom(d);
    if (d.x != nullptr && xFocusChangeComing(d)) d.heldBackUntil = Clock::now() + heldBackEvents;
    SDL_PumpEvents();
    stopIfWaylandLost(d);
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        switch (event.type) {
            case SDL_QUIT:  // the window's close button, or Ctrl+C in the terminal
                requestQuit();
                break;
            case SDL_WINDOWEVENT:
                d.inputSeen = true;
                switch (event.window.event) {
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        d.focused = true;
                        break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        d.focused = false;
                        break;
                    case SDL_WINDOWEVENT_EXPOSED:
                        d.needPresent = true;
                        break;
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        d.needPresent = true;
                        d.surfaceStale = true;
                        break;
                    case SDL_WINDOWEVENT_CLOSE:
                        requestQuit();
                        break;
                    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                        readOutputPeriod(d);
                        break;
                    default:
                        break;
                }
                break;
            case SDL_RENDER_DEVICE_RESET:  // the GPU presenter's texture is gone
                d.textureLost = true;
                break;
            case SDL_KEYUP:
            case SDL_CONTROLLERBUTTONDOWN:
            case SDL_CONTROLLERBUTTONUP:
            case SDL_CONTROLLERAXISMOTION:
                d.inputSeen = true;
                break;
            case SDL_KEYDOWN:
                // A key held repeats: nothing the key table would change.
                if (event.key.repeat == 0) d.inputSeen = true;
                if (isAltEnter(event.key)) d.wantFullScreen = !d.wantFullScreen;
                if (isPictureKey(event.key)) d.pictureAsked = true;
                noteSessionKey(event.key);
                notePressed(event.key.keysym.scancode);
                break;
            case SDL_CONTROLLERDEVICEADDED:
            case SDL_CONTROLLERDEVICEREMOVED:
                d.inputSeen = true;
                gamepadEvent(d, event);
                break;
            default:
                break;
        }
    }
    switchModeIfAsked(d);
}

}  // namespace facility::sdl
