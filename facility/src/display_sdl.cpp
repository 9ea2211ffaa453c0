// The SDL2 backend. One display thread owns SDL: it initialises it, opens the
// window, handles its events, copies the changed rows of the visible page out
// under the screen lock, samples the keys, and presents after unlocking, so
// the program's thread never waits for the display and never calls SDL.

#include <SDL.h>
#include <sys/prctl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "core.h"
#include "facility/facility.h"
#include "keymap.h"

namespace facility {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto refreshPeriod = std::chrono::milliseconds(10);
constexpr int keyCount = 128;

// Shared by the program's thread and the display thread. The key table is
// written only while the display thread holds the screen lock, so a program
// holding the lock sees it stand still.
std::atomic<bool> keyHeld[keyCount];
std::atomic<bool> quitRequested{false};
std::atomic<bool> displayRunning{false};

// Guards the fields below; `wake` tells of a press, a quit, the outcome of
// opening and the request to stop.
std::mutex signalMutex;
std::condition_variable wake;
enum class Opening { pending, opened, failed };
Opening opening = Opening::pending;
bool pressPending = false;
bool stopRequested = false;

std::thread displayThread;

void wantPreciseSleeps() {
    // Frame pacing sleeps a few milliseconds at a time; the default 50 us
    // of slack is visible jitter at 60 frames a second.
    thread_local bool done = false;
    if (!done) {
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        done = true;
    }
}

// Quitting happens on the program's thread, so that the atexit handlers
// close the screen while the display thread can still be joined.
void quitIfAsked() {
    if (quitRequested.load(std::memory_order_acquire)) std::exit(0);
}

bool isNativeFormat(const SDL_Surface* surface) {
    const Uint32 f = surface->format->format;
    return f == SDL_PIXELFORMAT_RGB888 || f == SDL_PIXELFORMAT_ARGB8888;
}

// Everything below is touched by the display thread alone.
struct Display {
    SDL_Window* window = nullptr;
    int width = 0;  // the picture
    int height = 0;
    int windowScale = 1;  // the window's size over the picture's, when windowed
    bool fullScreen = false;
    bool focused = false;
    bool wasDown[keyCount] = {};  // at the latest reading, for telling presses

    SDL_Surface* surface = nullptr;  // the window surface as last laid out
    int surfaceWidth = 0;
    int surfaceHeight = 0;
    SDL_Rect view{};      // where the picture goes on the surface
    bool direct = false;  // the surface is the picture: copy straight into it

    // When scaling: the picture as copied out, and which source column and
    // row each pixel of the view shows.
    std::vector<std::uint32_t> picture;
    std::vector<int> columnOf;
    std::vector<int> rowOf;
    SDL_Surface* pictureSurface = nullptr;  // over `picture`, for odd formats

    bool needWhole = true;     // copy every row at the next refresh
    bool needPresent = false;  // present the whole surface (exposed)
};

Display display;

void fitView(Display& d) {
    const long sw = d.surfaceWidth, sh = d.surfaceHeight, pw = d.width, ph = d.height;
    SDL_Rect v{0, 0, static_cast<int>(sw), static_cast<int>(sh)};
    if (sw * ph <= sh * pw) {
        v.h = static_cast<int>((ph * sw + pw / 2) / pw);
    } else {
        v.w = static_cast<int>((pw * sh + ph / 2) / ph);
    }
    v.w = std::max(v.w, 1);
    v.h = std::max(v.h, 1);
    v.x = static_cast<int>((sw - v.w) / 2);
    v.y = static_cast<int>((sh - v.h) / 2);
    d.view = v;
}

// Takes the window surface as it is now (after a resize or a switch between
// full screen and the window) and works out how the picture lands on it.
bool layOut(Display& d) {
    SDL_Surface* surface = SDL_GetWindowSurface(d.window);
    if (surface == nullptr) return false;
    d.surface = surface;
    d.surfaceWidth = surface->w;
    d.surfaceHeight = surface->h;
    fitView(d);
    d.direct = isNativeFormat(surface) && d.view.w == d.width && d.view.h == d.height &&
               d.view.x == 0 && d.view.y == 0;
    if (!d.direct) {
        d.picture.assign(static_cast<std::size_t>(d.width) * d.height, backgroundColour);
        d.columnOf.resize(d.view.w);
        d.rowOf.resize(d.view.h);
        // Nearest neighbour: each view pixel shows the source pixel under
        // its centre.
        for (int x = 0; x < d.view.w; ++x) {
            d.columnOf[x] = static_cast<int>((2L * x + 1) * d.width / (2L * d.view.w));
        }
        for (int y = 0; y < d.view.h; ++y) {
            d.rowOf[y] = static_cast<int>((2L * y + 1) * d.height / (2L * d.view.h));
        }
        if (d.pictureSurface == nullptr) {
            d.pictureSurface = SDL_CreateRGBSurfaceWithFormatFrom(
                nullptr, d.width, d.height, 32, d.width * 4, SDL_PIXELFORMAT_RGB888);
        }
        if (d.pictureSurface != nullptr) d.pictureSurface->pixels = d.picture.data();
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    }
    d.needWhole = true;
    d.needPresent = true;
    return true;
}

bool surfaceChanged(const Display& d) {
    const SDL_Surface* now = SDL_GetWindowSurface(d.window);
    return now != d.surface ||
           (now != nullptr && (now->w != d.surfaceWidth || now->h != d.surfaceHeight));
}

// A run of rows from the page to a buffer of `pitch` bytes a row: one copy
// when the rows lie end to end in both, since row-sized copies are slow.
void copyRows(const std::uint32_t* page, int width, int first, int last, void* target, int pitch) {
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    const std::uint32_t* from = page + static_cast<std::size_t>(first) * width;
    auto* to = static_cast<unsigned char*>(target) + static_cast<std::size_t>(first) * pitch;
    if (static_cast<std::size_t>(pitch) == rowBytes) {
        std::memcpy(to, from, rowBytes * (last - first + 1));
        return;
    }
    for (int y = first; y <= last; ++y, from += width, to += pitch) {
        std::memcpy(to, from, rowBytes);
    }
}

// Scales the picture's rows first..last onto the view, returning the rows
// of the surface that changed.
SDL_Rect scaleRows(Display& d, int first, int last) {
    SDL_Rect changed{d.view.x, 0, d.view.w, 0};
    if (!isNativeFormat(d.surface) || d.pictureSurface == nullptr) {
        // Rare surface formats: let SDL convert, the whole picture at once.
        SDL_BlitScaled(d.pictureSurface, nullptr, d.surface, &d.view);
        changed.y = d.view.y;
        changed.h = d.view.h;
        return changed;
    }
    auto* base = static_cast<unsigned char*>(d.surface->pixels);
    const std::size_t rowBytes = static_cast<std::size_t>(d.view.w) * 4;
    int top = -1, bottom = -1;
    const std::uint32_t* previous = nullptr;
    for (int y = 0; y < d.view.h; ++y) {
        const int source = d.rowOf[y];
        if (source < first) continue;
        if (source > last) break;
        auto* to = reinterpret_cast<std::uint32_t*>(base + static_cast<std::size_t>(d.view.y + y) *
                                                               d.surface->pitch) +
                   d.view.x;
        if (previous != nullptr && d.rowOf[y - 1] == source) {
            std::memcpy(to, previous, rowBytes);
        } else {
            const std::uint32_t* from =
                d.picture.data() + static_cast<std::size_t>(source) * d.width;
            for (int x = 0; x < d.view.w; ++x)
                to[x] = from[d.columnOf[x]];
        }
        previous = to;
        if (top < 0) top = y;
        bottom = y;
    }
    if (top >= 0) {
        changed.y = d.view.y + top;
        changed.h = bottom - top + 1;
    }
    return changed;
}

int hiDpiScale(int width, int height) {
    // X11 reports no scale of its own; take it from the density, and never
    // larger than the desktop.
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

bool openWindow(Display& d, bool fullScreen) {
    const char* title = program_invocation_short_name;
    d.windowScale = hiDpiScale(d.width, d.height);
    SDL_Rect bounds;
    if (fullScreen && SDL_GetDisplayBounds(0, &bounds) == 0) {
        // Desktop full screen: the display keeps its mode, so a crash or a
        // kill cannot leave the desktop at the program's size. The window
        // starts over the whole display for the case of no window manager.
        d.window = SDL_CreateWindow(title, bounds.x, bounds.y, bounds.w, bounds.h,
                                    SDL_WINDOW_FULLSCREEN_DESKTOP);
        d.fullScreen = d.window != nullptr;
    }
    if (d.window == nullptr) {
        d.window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    d.width * d.windowScale, d.height * d.windowScale, 0);
    }
    if (d.window == nullptr) return false;
    d.focused = (SDL_GetWindowFlags(d.window) & SDL_WINDOW_INPUT_FOCUS) != 0;
    return layOut(d);
}

void closeWindow(Display& d) {
    if (d.pictureSurface != nullptr) SDL_FreeSurface(d.pictureSurface);
    if (d.window != nullptr) SDL_DestroyWindow(d.window);
    d = Display{};
}

void requestQuit() {
    quitRequested.store(true, std::memory_order_release);
    std::lock_guard hold(signalMutex);
    wake.notify_all();
}

void handleEvents(Display& d) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_QUIT:  // the window's close button, or Ctrl+C in the terminal
                requestQuit();
                break;
            case SDL_WINDOWEVENT:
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
                    case SDL_WINDOWEVENT_CLOSE:
                        requestQuit();
                        break;
                    default:
                        break;
                }
                break;
            case SDL_KEYDOWN:
                if ((event.key.keysym.scancode == SDL_SCANCODE_RETURN ||
                     event.key.keysym.scancode == SDL_SCANCODE_KP_ENTER) &&
                    (event.key.keysym.mod & KMOD_ALT) != 0 && event.key.repeat == 0) {
                    if (d.fullScreen) {
                        toWindow(d);
                    } else {
                        toFullScreen(d);
                    }
                }
                break;
            default:
                break;
        }
    }
}

// Reads which keys are down now, every key up without the focus; returns
// whether one went down since the last reading.
bool readKeys(Display& d, bool (&down)[keyCount]) {
    std::fill(std::begin(down), std::end(down), false);
    if (d.focused) {
        int count = 0;
        const Uint8* state = SDL_GetKeyboardState(&count);
        for (int key = 0; key < count; ++key) {
            if (state[key]) down[detail::pcScanCode(static_cast<SDL_Scancode>(key))] = true;
        }
        down[0] = false;
    }
    bool pressed = false;
    for (int code = 0; code < keyCount; ++code) {
        pressed = pressed || (down[code] && !d.wasDown[code]);
        d.wasDown[code] = down[code];
    }
    return pressed;
}

void notePress() {
    std::lock_guard hold(signalMutex);
    pressPending = true;
    wake.notify_all();
}

// Waits for the screen lock, giving up when asked to stop: the program may
// be exiting while it holds the lock. A program may also hold it for long,
// even while it waits for a key, so window events and presses are still
// seen meanwhile; the key table itself only changes under the lock.
bool lockScreenOrStop(Display& d) {
    std::mutex& screen = detail::screenMutex();
    auto pause = std::chrono::microseconds(250);
    auto nextEvents = Clock::now() + refreshPeriod;
    for (;;) {
        if (screen.try_lock()) return true;
        {
            std::unique_lock hold(signalMutex);
            if (wake.wait_for(hold, pause, [] { return stopRequested; })) return false;
        }
        pause = std::min(pause * 2, std::chrono::microseconds(4000));
        if (Clock::now() >= nextEvents) {
            handleEvents(d);
            bool down[keyCount];
            if (readKeys(d, down)) notePress();
            nextEvents += refreshPeriod;
        }
    }
}

void refresh(Display& d) {
    handleEvents(d);
    if (!lockScreenOrStop(d)) return;
    if (surfaceChanged(d) && !layOut(d)) {
        detail::screenMutex().unlock();
        return;
    }
    const detail::ChangedRows rows = detail::takeChangedRows();
    int first = rows.firstRow, last = rows.lastRow;
    const bool fits = rows.pixels != nullptr && rows.width == d.width && rows.height == d.height;
    if (fits && d.needWhole) {
        first = 0;
        last = d.height - 1;
    }
    const bool copied = fits && first <= last;
    if (copied) {
        if (d.direct) {
            copyRows(rows.pixels, d.width, first, last, d.surface->pixels, d.surface->pitch);
        } else {
            copyRows(rows.pixels, d.width, first, last, d.picture.data(), d.width * 4);
        }
        d.needWhole = false;
    }
    bool down[keyCount];
    const bool pressed = readKeys(d, down);
    for (int code = 0; code < keyCount; ++code) {
        keyHeld[code].store(down[code], std::memory_order_relaxed);
    }
    detail::screenMutex().unlock();

    if (pressed) notePress();
    if (d.needPresent) {
        if (copied && !d.direct) scaleRows(d, first, last);
        SDL_UpdateWindowSurface(d.window);
        d.needPresent = false;
    } else if (copied) {
        SDL_Rect changed{0, first, d.width, last - first + 1};
        if (!d.direct) changed = scaleRows(d, first, last);
        if (changed.h > 0) SDL_UpdateWindowSurfaceRects(d.window, &changed, 1);
    }
}

// SDL falls back to drivers that draw into memory when there is no display;
// a window that nobody can see is no window.
bool isVisible(const char* driver) {
    for (const char* headless : {"offscreen", "dummy", "evdev"}) {
        if (driver == nullptr || SDL_strcasecmp(driver, headless) == 0) return false;
    }
    return true;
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
    // SDL turns SIGINT and SIGTERM into a quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "0");
}

// Tries the video drivers in SDL's order; SDL_Quit forgets the hints, so
// they are given again before each try.
bool startVideo() {
    if (SDL_getenv("SDL_VIDEODRIVER") != nullptr) {  // the user's own choice
        setHints();
        if (SDL_Init(SDL_INIT_VIDEO) == 0 && isVisible(SDL_GetCurrentVideoDriver())) return true;
        SDL_Quit();
        return false;
    }
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* driver = SDL_GetVideoDriver(i);
        if (!mayTry(driver)) continue;
        setHints();
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
        if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
        SDL_Quit();
    }
    return false;
}

void runDisplay(int width, int height, bool fullScreen) {
    wantPreciseSleeps();
    Display& d = display;
    d.width = width;
    d.height = height;
    const bool opened = startVideo() && openWindow(d, fullScreen);
    {
        std::lock_guard hold(signalMutex);
        opening = opened ? Opening::opened : Opening::failed;
        wake.notify_all();
    }
    if (opened) {
        auto next = Clock::now();
        for (;;) {
            refresh(d);
            next += refreshPeriod;
            const auto now = Clock::now();
            if (next < now) next = now;  // fell behind: no burst of catching up
            std::unique_lock hold(signalMutex);
            if (wake.wait_until(hold, next, [] { return stopRequested; })) break;
        }
    }
    closeWindow(d);
    SDL_Quit();
}

}  // namespace

namespace detail {

bool backendOpen(int width, int height, bool fullScreen) {
    wantPreciseSleeps();
    backendClose();
    for (auto& key : keyHeld)
        key.store(false, std::memory_order_relaxed);
    quitRequested.store(false);
    {
        std::lock_guard hold(signalMutex);
        opening = Opening::pending;
        pressPending = false;
        stopRequested = false;
    }
    displayThread = std::thread(runDisplay, width, height, fullScreen);
    std::unique_lock hold(signalMutex);
    wake.wait(hold, [] { return opening != Opening::pending; });
    if (opening == Opening::failed) {
        hold.unlock();
        displayThread.join();
        return false;
    }
    displayRunning.store(true);
    return true;
}

void backendClose() {
    if (!displayThread.joinable()) return;
    {
        std::lock_guard hold(signalMutex);
        stopRequested = true;
        wake.notify_all();
    }
    displayThread.join();
    displayRunning.store(false);
    for (auto& key : keyHeld)
        key.store(false, std::memory_order_relaxed);
}

}  // namespace detail

int keyDown(int scanCode) {
    quitIfAsked();
    if (scanCode < 0 || scanCode >= keyCount) return 0;
    return keyHeld[scanCode].load(std::memory_order_relaxed) ? -1 : 0;
}

double clockSeconds() {
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

void sleepMs(int ms) {
    quitIfAsked();
    if (ms == -1) {
        // Nothing could ever press a key without a window.
        if (!displayRunning.load()) return;
        std::unique_lock hold(signalMutex);
        wake.wait(hold, [] { return pressPending || quitRequested.load(); });
        pressPending = false;
    } else if (ms > 0) {
        wantPreciseSleeps();
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        std::unique_lock hold(signalMutex);
        wake.wait_until(hold, until, [] { return quitRequested.load(); });
    }
    quitIfAsked();
}

}  // namespace facility
