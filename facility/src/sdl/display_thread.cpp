// Start-up and the display thread: choosing SDL's video driver and the
// presenter, the refresh every 10 ms, the reason when no screen opens,
// quitting, sleeping and the clock.
#include <sys/prctl.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include "facility/desktop.h"
#include "facility/facility.h"
#include "sdl/backend.h"

namespace facility {
namespace sdl {
namespace {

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
Display display;

void wantPreciseSleeps() {
    // Frame pacing sleeps a few milliseconds at a time; the default 50 us
    // of slack is visible jitter at 60 frames a second.
    thread_local bool done = false;
    if (!done) {
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        done = true;
    }
}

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

// Under the lock: what changed on the visible page since the last refresh.
// Where the window surface is the picture, unscaled, the changed parts go
// straight into it. Otherwise into the picture copy: the page's own marks
// bound the search, and within them only the stretches that differ from
// what the window shows are taken, since scaling and sending them costs
// more than looking. After the presenter was laid out anew, all of it.
void copyChanges(Display& d, Changes& changes) {
    // The display thread's alone.
    static detail::ChangedRegion region;
    static Rect found[4 * maxChanges];
    detail::takeChangedRegion(region);
    changes.count = 0;
    if (region.pixels == nullptr || region.width != d.width || region.height != d.height) return;
    const bool direct = d.render == Render::surface && d.surface.direct;
    if (d.needWhole) {
        changes.rects[changes.count++] = {0, 0, d.width - 1, d.height - 1};
        d.needWhole = false;
    } else if (direct) {
        changes.count = region.count;
        std::copy(region.rects, region.rects + region.count, changes.rects);
    }
    if (direct) {
        copyRects(region.pixels, d.width, changes, d.surface.surface->pixels,
                  d.surface.surface->pitch);
        // The surface holds all of the picture, so an update that takes in
        // unchanged pixels sends the right ones, and fewer requests cost
        // the X server less.
        changes.count = mergeRects(changes.rects, changes.count, maxChanges, mergeSlack);
        return;
    }
    if (changes.count > 0) {
        copyRects(region.pixels, d.width, changes, d.picture.data(), d.width * 4);
        return;
    }
    int count = 0;
    for (int i = 0; i < std::min(region.count, 2); ++i)
        prefetchRect(region.pixels, d.width, region.rects[i], d.picture.data());
    for (int i = 0; i < region.count; ++i) {
        if (i + 2 < region.count)
            prefetchRect(region.pixels, d.width, region.rects[i + 2], d.picture.data());
        count = copyDifferences(region.pixels, d.width, region.rects[i], d.picture.data(), found,
                                count, std::size(found));
    }
    // Changes near each other join; a few unchanged pixels more are
    // cheaper than another update.
    changes.count = mergeRects(found, count, maxChanges, mergeSlack);
    std::copy(found, found + changes.count, changes.rects);
}

void refresh(Display& d) {
    handleEvents(d);
    applyTitle(d);
    if (!lockScreenOrStop(d)) return;
    const bool ready = d.render == Render::gpu ? gpuPrepare(d) : surfacePrepare(d);
    if (!ready) {
        detail::screenMutex().unlock();
        return;
    }
    Changes changes;
    // A held picture stays as it is; what changed meanwhile is still marked
    // on the page and shown once it is let go.
    if (copyPageNow()) {
        copyChanges(d, changes);
    } else {
        changes.count = 0;
    }
    if (d.pictureAsked) takePicture(d);
    bool down[keyCount];
    const bool pressed = readKeys(d, down);
    publishKeys(down);
    detail::screenMutex().unlock();

    if (pressed) notePress();
    if (d.render == Render::gpu) {
        gpuPresent(d, changes);
    } else {
        surfacePresent(d, changes);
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

// Opens the window with the presenter the choice asks for. Probing for a
// GPU needs a window that OpenGL can draw in; where the probe finds none the
// same window keeps the surface.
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
    if (d.window == nullptr && !openWindow(d, fullScreen, 0)) return false;
    d.render = Render::surface;
    return surfaceStart(d);
}

// The reason no screen opened, as one clause: which display was tried and
// what stood in the way.
void explainFailure(int width, int height, bool videoStarted) {
    const char* x = SDL_getenv("DISPLAY");
    const bool hasX = x != nullptr && *x != '\0';
    std::string message = "cannot open " + detail::sizeWithArticle(width, height) + " screen";
    if (!videoStarted && !hasX && SDL_getenv("SDL_VIDEODRIVER") == nullptr) {
        message += " (DISPLAY is not set and no Wayland compositor was found)";
    } else {
        if (hasX) message += std::string(" on display ") + x;
        const char* why = hasX && !videoStarted ? whyNoXServer(x) : nullptr;
        const char* sdl = SDL_GetError();
        if (why != nullptr) {
            message += std::string(" (") + why + ")";
        } else if (sdl != nullptr && *sdl != '\0') {
            message += std::string(" (") + sdl + ")";
        }
    }
    detail::setScreenFailure(message.c_str());
}

void runDisplay(int width, int height, bool fullScreen) {
    wantPreciseSleeps();
    Display& d = display;
    d = Display{};
    d.width = width;
    d.height = height;
    d.picture.assign(std::size_t(width) * height, backgroundColour);
    const bool videoStarted = startVideo();
    if (videoStarted && SDL_strcasecmp(SDL_GetCurrentVideoDriver(), "x11") == 0) {
        watchForLostDisplay();
    }
    const bool opened = videoStarted && openWithPresenter(d, fullScreen);
    if (!opened) explainFailure(width, height, videoStarted);
    {
        std::lock_guard hold(signalMutex);
        opening = opened ? Opening::opened : Opening::failed;
        wake.notify_all();
    }
    if (opened) {
        startGamepads();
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
    if (opened) stopGamepads();
    gpuStop(d);
    surfaceStop(d);
    closeWindow(d);
    d = Display{};
    SDL_Quit();
}

}  // namespace

bool displayStarted() {
    return displayRunning.load();
}

void requestQuit() {
    quitRequested.store(true, std::memory_order_release);
    std::lock_guard hold(signalMutex);
    wake.notify_all();
}

void notePress() {
    std::lock_guard hold(signalMutex);
    pressPending = true;
    wake.notify_all();
}

// Quitting happens on the program's thread, so that the atexit handlers
// close the screen while the display thread can still be joined.
void quitIfAsked() {
    if (quitRequested.load(std::memory_order_acquire)) std::exit(0);
}

bool openDisplay(int width, int height, bool fullScreen) {
    sdl::wantPreciseSleeps();
    closeDisplay();
    sdl::releaseAllKeys();
    sdl::forgetPresses();
    sdl::quitRequested.store(false);
    {
        std::lock_guard hold(sdl::signalMutex);
        sdl::opening = sdl::Opening::pending;
        sdl::pressPending = false;
        sdl::stopRequested = false;
    }
    sdl::displayThread = std::thread(sdl::runDisplay, width, height, fullScreen);
    std::unique_lock hold(sdl::signalMutex);
    sdl::wake.wait(hold, [] { return sdl::opening != sdl::Opening::pending; });
    if (sdl::opening == sdl::Opening::failed) {
        hold.unlock();
        sdl::displayThread.join();
        return false;
    }
    sdl::displayRunning.store(true);
    return true;
}

void closeDisplay() {
    if (!sdl::displayThread.joinable()) return;
    {
        std::lock_guard hold(sdl::signalMutex);
        sdl::stopRequested = true;
        sdl::wake.notify_all();
    }
    sdl::displayThread.join();
    sdl::finishPictures();
    sdl::displayRunning.store(false);
    sdl::releaseAllKeys();
}

}  // namespace sdl

namespace desktop {

double clockSeconds() {
    return std::chrono::duration<double>(sdl::Clock::now().time_since_epoch()).count();
}

void sleepMs(int ms) {
    sdl::quitIfAsked();
    if (ms == -1) {
        // Nothing could ever press a key without a window.
        if (!sdl::displayRunning.load()) return;
        std::unique_lock hold(sdl::signalMutex);
        sdl::wake.wait(hold, [] { return sdl::pressPending || sdl::quitRequested.load(); });
        sdl::pressPending = false;
    } else if (ms > 0) {
        sdl::wantPreciseSleeps();
        const auto until = sdl::Clock::now() + std::chrono::milliseconds(ms);
        std::unique_lock hold(sdl::signalMutex);
        sdl::wake.wait_until(hold, until, [] { return sdl::quitRequested.load(); });
    }
    sdl::quitIfAsked();
}

}  // namespace desktop
}  // namespace facility
