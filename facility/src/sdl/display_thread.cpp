// Start-up and the display thread: choosing SDL's video driver and the
// presenter, the refresh every 10 ms, the reason when no screen opens,
// quitting, sleeping and the clock.
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>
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
// The display thread stopped for good; lostMessage says why.
std::atomic<bool> displayLost{false};
char lostMessage[256] = "";

// Refreshes done by the display thread since the screen opened. Opening
// waits for a few before it puts the exit handler (closeOnExit) in place:
// the libraries under the first presents (llvmpipe's LLVM compiling its
// first shaders) register destructors of their own as they go, and ours
// must come after theirs to run before them. Not for ever: a display that
// does not answer holds the program back no longer than this.
std::atomic<int> refreshes{0};
constexpr int settledRefreshes = 5;
constexpr auto settleWait = std::chrono::seconds(1);

// What the display thread touches is never destroyed: a display thread
// stuck in a stopped X server is left behind when the program ends, and may
// still wake while exit() runs the destructors.
// Guards the fields below; `wake` tells of a press, a quit, the outcome of
// opening, the request to stop and the end of the display thread.
std::mutex& signalMutex = *new std::mutex;
std::condition_variable& wake = *new std::condition_variable;
enum class Opening { pending, opened, failed };
Opening opening = Opening::pending;
bool pressPending = false;
bool stopRequested = false;
bool displayFinished = false;

std::thread displayThread;
Display& display = *new Display;

// Whether this thread holds the screen lock inside a refresh, for giving it
// back when the display thread stops for good in the middle of one.
thread_local bool holdsScreen = false;

// How long closing the screen waits for the display thread to end. A
// display thread blocked in a stopped X server never does; it is left
// behind so that the program still ends.
constexpr auto closeWait = std::chrono::milliseconds(500);
// How often a long sleep looks for a quit signal.
constexpr auto signalCheck = std::chrono::milliseconds(20);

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
        if (screen.try_lock()) {
            holdsScreen = true;
            return true;
        }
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
        holdsScreen = false;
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
    holdsScreen = false;
    detail::screenMutex().unlock();

    if (pressed) notePress();
    if (d.render == Render::gpu) {
        gpuPresent(d, changes);
    } else {
        surfacePresent(d, changes);
    }
    if (refreshes.fetch_add(1) + 1 == settledRefreshes) {
        std::lock_guard hold(signalMutex);
        wake.notify_all();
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
    // SIGINT and SIGTERM are ours (see catchQuitSignals): SDL would only
    // tell of them when its events are pumped, which a display thread
    // blocked in a stopped X server never does.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}

// Why SDL's video did not start, when it did not: SDL's error at the
// failing try, or what is wrong with the user's own choice of driver.
char noVideo[160] = "";

void noteSdlError() {
    showText(SDL_GetError(), shownReason, noVideo, sizeof noVideo);
}

// Tries the video drivers in SDL's order; SDL_Quit forgets the hints, so
// they are given again before each try.
bool startVideo() {
    noVideo[0] = '\0';
    if (const char* chosen = SDL_getenv("SDL_VIDEODRIVER")) {  // the user's own choice
        setHints();
        if (SDL_Init(SDL_INIT_VIDEO) == 0) {
            if (isVisible(SDL_GetCurrentVideoDriver())) return true;
            char name[64];
            showText(chosen, shownName, name, sizeof name);
            std::snprintf(noVideo, sizeof noVideo, "SDL_VIDEODRIVER=%s shows no window", name);
        } else {
            noteSdlError();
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
        noteSdlError();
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
    if (d.window == nullptr && !openWindow(d, fullScreen, surfaceWindowFlags())) return false;
    d.render = Render::surface;
    return surfaceStart(d);
}

bool saysOutOfMemory(const char* error) {
    return error != nullptr && SDL_strcasecmp(error, "Out of memory") == 0;
}

// The reason no screen opened, as one clause: which display was tried and
// what stood in the way; never without a reason.
void explainFailure(int width, int height, bool videoStarted) {
    const char* sdl = SDL_GetError();
    if ((videoStarted && saysOutOfMemory(sdl)) || saysOutOfMemory(noVideo)) {
        detail::setScreenFailure("out of memory");
        return;
    }
    const char* x = SDL_getenv("DISPLAY");
    const bool hasX = x != nullptr && *x != '\0';
    const char* driver = videoStarted ? SDL_GetCurrentVideoDriver() : nullptr;
    const char* chosen = SDL_getenv("SDL_VIDEODRIVER");
    char name[64] = "";
    char where[96] = "";
    if (driver != nullptr && SDL_strcasecmp(driver, "wayland") == 0) {
        const char* socket = SDL_getenv("WAYLAND_DISPLAY");
        showText(socket != nullptr ? socket : "wayland-0", shownName, name, sizeof name);
        std::snprintf(where, sizeof where, " on the Wayland display %s", name);
    } else if (hasX && (chosen == nullptr || SDL_strcasecmp(chosen, "x11") == 0)) {
        showText(x, shownName, name, sizeof name);
        std::snprintf(where, sizeof where, " on display %s", name);
    }
    char why[160] = "";
    if (!videoStarted && !hasX && chosen == nullptr) {
        std::snprintf(why, sizeof why, "DISPLAY is not set and no Wayland compositor was found");
    } else if (!videoStarted) {
        const char* noX = hasX && chosen == nullptr ? whyNoXServer(x) : nullptr;
        std::snprintf(why, sizeof why, "%s", noX != nullptr ? noX : noVideo);
    } else {
        showText(sdl, shownReason, why, sizeof why);
    }
    if (why[0] == '\0') std::snprintf(why, sizeof why, "the window system gave no reason");
    char message[320];
    std::snprintf(message, sizeof message, "cannot open %s %dx%d screen%s (%s)",
                  detail::articleBefore(width), width, height, where, why);
    detail::setScreenFailure(message);
}

// Libraries under the display (Xlib, its input extension) do not all check
// their allocations, and crash where memory runs out while they start. So
// the room they need is asked for up front, and its lack is said plainly.
// They use about 8 MB of address space on the way; 10 leaves a margin.
constexpr std::size_t startingRoom = std::size_t(10) << 20;

bool roomToStart() {
    void* room =
        mmap(nullptr, startingRoom, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED) return false;
    munmap(room, startingRoom);
    return true;
}

void showDisplay(Display& d, int width, int height, bool fullScreen) {
    d.width = width;
    d.height = height;
    d.picture.assign(std::size_t(width) * height, backgroundColour);
    if (!roomToStart()) throw std::bad_alloc();
    watchForLostDisplay();
    const bool videoStarted = startVideo();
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

void runDisplay(int width, int height, bool fullScreen) {
    wantPreciseSleeps();
    display = Display{};
    // Nothing may escape the thread: std::terminate would abort the program.
    try {
        showDisplay(display, width, height, fullScreen);
    } catch (const std::bad_alloc&) {
        stopForGood("out of memory");
    } catch (const std::exception& e) {
        stopForGood(e.what());
    }
    std::lock_guard hold(signalMutex);
    displayFinished = true;
    wake.notify_all();
}

void onQuitSignal(int) {
    quitRequested.store(true, std::memory_order_release);
}

// SIGINT (Ctrl+C) and SIGTERM end the program as Escape does, on the
// program's own thread at its next facility call. A signal the program's
// caller ignores stays ignored (nohup).
struct sigaction oldInterrupt, oldTerminate;
bool signalsCaught = false;

void catchQuitSignals() {
    if (signalsCaught) return;
    struct sigaction quit {};
    quit.sa_handler = onQuitSignal;
    sigemptyset(&quit.sa_mask);
    quit.sa_flags = SA_RESTART;
    for (auto [number, old] :
         {std::pair{SIGINT, &oldInterrupt}, std::pair{SIGTERM, &oldTerminate}}) {
        sigaction(number, nullptr, old);
        if (old->sa_handler == SIG_DFL) sigaction(number, &quit, nullptr);
    }
    signalsCaught = true;
}

void restoreQuitSignals() {
    if (!signalsCaught) return;
    sigaction(SIGINT, &oldInterrupt, nullptr);
    sigaction(SIGTERM, &oldTerminate, nullptr);
    signalsCaught = false;
}

// Set while the program ends (exit() runs its handlers), with its status.
bool exiting = false;
int exitStatus = 0;

// Runs before the screen's own exit handler. A display thread that is still
// at work when the wait is over (blocked in a display that does not answer,
// or a software rasteriser still compiling its first shaders) must not see
// the libraries' destructors run under it: the program ends here, with its
// status, instead of going on through them.
void closeOnExit(int status, void*) {
    exiting = true;
    exitStatus = status;
    detail::backendClose();
}

// Waits for the display thread to end, up to `most`; true when it did.
bool displayEnded(std::chrono::milliseconds most) {
    std::unique_lock hold(signalMutex);
    return wake.wait_for(hold, most, [] { return displayFinished; });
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

[[noreturn]] void stopForGood(const char* why) {
    if (!displayLost.load()) std::snprintf(lostMessage, sizeof lostMessage, "%s", why);
    if (holdsScreen) {
        holdsScreen = false;
        detail::screenMutex().unlock();
    }
    {
        std::lock_guard hold(signalMutex);
        if (opening == Opening::pending) {
            detail::setScreenFailure(lostMessage);
            opening = Opening::failed;
        }
        displayLost.store(true);
        quitRequested.store(true, std::memory_order_release);
        wake.notify_all();
    }
    // Nothing below this frame may run again: the library that called us
    // holds a connection in a state it cannot leave.
    for (;;)
        pause();
}

// Quitting happens on the program's thread, so that the atexit handlers
// close the screen and finish what the program writes; the display thread
// is never the one that calls exit().
//
// The display thread is ended before exit() runs any handler: libraries it
// works in (llvmpipe's LLVM) register destructors of their own as they go,
// later than any of ours, and those run first.
void quitIfAsked() {
    if (!quitRequested.load(std::memory_order_acquire)) return;
    const bool lost = displayLost.load();
    if (lost) std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, lostMessage);
    const int status = lost ? 1 : quitStatus();
    closeOnExit(status, nullptr);
    std::exit(status);
}

bool openDisplay(int width, int height, bool fullScreen) {
    sdl::wantPreciseSleeps();
    closeDisplay();
    sdl::releaseAllKeys();
    sdl::forgetPresses();
    sdl::quitRequested.store(false);
    if (sdl::displayLost.load()) return false;  // its display thread is stuck for good
    {
        std::lock_guard hold(sdl::signalMutex);
        sdl::opening = sdl::Opening::pending;
        sdl::pressPending = false;
        sdl::stopRequested = false;
    }
    sdl::displayFinished = false;
    sdl::refreshes.store(0);
    sdl::displayThread = std::thread(sdl::runDisplay, width, height, fullScreen);
    std::unique_lock hold(sdl::signalMutex);
    sdl::wake.wait(hold, [] { return sdl::opening != sdl::Opening::pending; });
    if (sdl::opening == sdl::Opening::failed) {
        hold.unlock();
        closeDisplay();
        return false;
    }
    // Any exit from here on, the program returning from main at once
    // included, goes through closeOnExit first. Each screen's display
    // thread may bring libraries' handlers of its own, so each opening puts
    // it in place again; running it twice closes nothing twice.
    sdl::wake.wait_for(hold, sdl::settleWait, [] {
        return sdl::refreshes.load() >= sdl::settledRefreshes || sdl::displayLost.load() ||
               sdl::displayFinished;
    });
    hold.unlock();
    on_exit(sdl::closeOnExit, nullptr);
    sdl::displayRunning.store(true);
    sdl::catchQuitSignals();
    return true;
}

void closeDisplay() {
    if (!sdl::displayThread.joinable()) return;
    {
        std::lock_guard hold(sdl::signalMutex);
        sdl::stopRequested = true;
        sdl::wake.notify_all();
    }
    // Never joined from itself, nor waited for when it stopped for good or
    // hangs in a display that does not answer: the program ends regardless.
    const bool self = std::this_thread::get_id() == sdl::displayThread.get_id();
    const bool lost = sdl::displayLost.load();  // parked for good, touching nothing
    if (!self && !lost && sdl::displayEnded(sdl::closeWait)) {
        sdl::displayThread.join();
    } else {
        if (sdl::exiting && !self && !lost) {
            std::fflush(nullptr);
            _exit(sdl::exitStatus);
        }
        sdl::displayThread.detach();
    }
    sdl::finishPictures();
    sdl::displayRunning.store(false);
    sdl::restoreQuitSignals();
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
        // In slices: a quit signal sets its flag without a notification.
        std::unique_lock hold(sdl::signalMutex);
        while (!sdl::wake.wait_for(hold, sdl::signalCheck,
                                   [] { return sdl::pressPending || sdl::quitRequested.load(); })) {
        }
        sdl::pressPending = false;
    } else if (ms > 0) {
        sdl::wantPreciseSleeps();
        const auto until = sdl::Clock::now() + std::chrono::milliseconds(ms);
        std::unique_lock hold(sdl::signalMutex);
        while (!sdl::wake.wait_until(hold, std::min(until, sdl::Clock::now() + sdl::signalCheck),
                                     [] { return sdl::quitRequested.load(); }) &&
               sdl::Clock::now() < until) {
        }
    }
    sdl::quitIfAsked();
}

}  // namespace desktop
}  // namespace facility
