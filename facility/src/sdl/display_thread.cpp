// The display thread's life: started by opening the screen, it starts SDL
// and opens the window, then refreshes until it is asked to stop, and
// closes everything behind it.
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>

#include "facility/facility.h"
#include "sdl/backend.h"

namespace facility::sdl {
namespace {

// How long closing the screen waits for the display thread to end. A
// display thread blocked in a stopped X server never does; it is left
// behind so that the program still ends.
constexpr auto closeWait = std::chrono::milliseconds(500);

// The longest wait while every change of the page shown, every input and
// every window event wakes the display thread: the refresh period still, so
// that the display is looked at about every 10 ms whatever it tells.
constexpr auto toldWait = refreshPeriod;

bool stopRequested() {
    Backend::Signals& s = backend().signals;
    std::lock_guard hold(s.mutex);
    return s.stopRequested;
}

// Whether anything may change that nobody tells of: the program draws
// straight on the page shown, a switch of the mode waits for its turn, SDL
// may hold back a focus change it was given, or the compositor's driver
// works on timers of its own (key repeat, decorations).
bool mayChangeUntold(const Display& d, Clock::time_point now) {
    return d.drawsOnShown || d.wantFullScreen != d.fullScreen || now < d.heldBackUntil ||
           d.wayland != nullptr;
}

// A refresh as soon as the page shown changed, but a changed page once an
// output refresh at the most; at once when input or a window event came;
// and after refreshPeriod without either while something may change
// untold, else after toldWait. SDL's events are pumped when the window
// system has some, and at each of those refreshes: a wake for the page
// alone asks the connection nothing.
void refreshUntilStopped(Display& d) {
    Backend& b = backend();
    auto lastRefresh = Clock::now() - refreshPeriod;
    d.heldBackUntil = Clock::now() + heldBackEvents;
    bool windowSystem = true;
    while (!stopRequested()) {
        auto now = Clock::now();
        auto longest = mayChangeUntold(d, now) ? refreshPeriod : toldWait;
        if (windowSystem || now - lastRefresh >= longest || now < d.heldBackUntil ||
            gamepadsOpen(d)) {
            handleEvents(d);
            now = Clock::now();
            longest = mayChangeUntold(d, now) ? refreshPeriod : toldWait;
        }
        applyTitle(d);
        const bool pageDue = now >= d.nextPresent;
        const bool shown = b.shownChanged.load(std::memory_order_acquire);
        if ((shown && pageDue) || d.inputSeen || d.needPresent || now - lastRefresh >= longest) {
            d.inputSeen = false;
            const bool presented = refresh(d, pageDue);
            // From when the page was taken: a program paced at the output's
            // rate hands its next one a period after that, not after the
            // present's round trip to the window system.
            if (presented) d.nextPresent = now + d.outputPeriod;
            lastRefresh = Clock::now();
            now = lastRefresh;
            longest = mayChangeUntold(d, now) ? refreshPeriod : toldWait;
        }
        auto until = lastRefresh + longest;
        if (b.shownChanged.load(std::memory_order_acquire)) {
            until = std::min(until, std::max(d.nextPresent, now));
        }
        windowSystem = waitForWork(d, until);
    }
}

void showDisplay(Display& d, int width, int height, bool fullScreen) {
    Backend::Signals& s = backend().signals;
    d.width = width;
    d.height = height;
    d.picture.assign(std::size_t(width) * height, backgroundColour);
    if (!roomToStart()) throw std::bad_alloc();
    watchForLostDisplay();
    const bool videoStarted = startVideo(d);
    const bool opened = videoStarted && openWithPresenter(d, fullScreen);
    if (!opened) explainFailure(d, width, height, videoStarted);
    {
        std::lock_guard hold(s.mutex);
        s.opening = opened ? Opening::opened : Opening::failed;
        s.wake.notify_all();
    }
    if (opened) {
        keepReserve(d);
        if (roomForGamepads(d)) startGamepads();
        refreshUntilStopped(d);
    }
    if (opened) stopGamepads(d);
    releaseReserve(d);
    gpuStop(d);
    surfaceStop(d);
    closeWindow(d);
    d = Display{};
    SDL_Quit();
}

void runDisplay(int width, int height, bool fullScreen) {
    wantPreciseSleeps();
    Backend& b = backend();
    b.display = Display{};
    // Nothing may escape the thread: std::terminate would abort the program.
    try {
        showDisplay(b.display, width, height, fullScreen);
    } catch (const std::bad_alloc&) {
        stopForGood("out of memory");
    } catch (const std::exception& e) {
        stopForGood(e.what());
    }
    std::lock_guard hold(b.signals.mutex);
    b.signals.finished = true;
    b.signals.wake.notify_all();
}

// Waits for the display thread to end, up to `most`; true when it did.
bool displayEnded(std::chrono::milliseconds most) {
    Backend::Signals& s = backend().signals;
    std::unique_lock hold(s.mutex);
    return s.wake.wait_for(hold, most, [&s] { return s.finished; });
}

}  // namespace

Backend& backend() {
    static Backend& state = *new Backend;
    return state;
}

bool displayStarted() {
    return backend().running.load();
}

bool openDisplay(int width, int height, bool fullScreen) {
    Backend& b = backend();
    Backend::Signals& s = b.signals;
    wantPreciseSleeps();
    closeDisplay();
    releaseAllKeys();
    forgetPresses();
    b.quitRequested.store(false);
    if (b.lost.load()) return false;  // its display thread is stuck for good
    {
        std::lock_guard hold(s.mutex);
        s.opening = Opening::pending;
        s.pressPending = false;
        s.stopRequested = false;
    }
    s.finished = false;
    b.refreshes.store(0);
    b.shownChanged.store(false);
    if (b.wakeFd < 0) b.wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (b.wakeFd < 0) throw std::bad_alloc();
    // Ours before the window can show: it shows well before opening is
    // over (the first presents settling, below), and a Ctrl+C there ends
    // the program as Escape does, not by the signal. One that comes while
    // opening fails is kept for the next facility call, as any other.
    catchQuitSignals();
    b.thread = std::thread(runDisplay, width, height, fullScreen);
    std::unique_lock hold(s.mutex);
    s.wake.wait(hold, [&s] { return s.opening != Opening::pending; });
    if (s.opening == Opening::failed) {
        hold.unlock();
        closeDisplay();
        return false;
    }
    // Any exit from here on, the program returning from main at once
    // included, goes through closeOnExit first. Each screen's display
    // thread may bring libraries' handlers of its own, so each opening puts
    // it in place again; running it twice closes nothing twice.
    s.wake.wait_for(hold, settleWait, [&] {
        return b.refreshes.load() >= settledRefreshes || b.lost.load() || s.finished;
    });
    hold.unlock();
    on_exit(closeOnExit, nullptr);
    detail::setShownListener(onShownChanged);
    b.running.store(true);
    return true;
}

void closeDisplay() {
    Backend& b = backend();
    if (!b.thread.joinable()) return;
    detail::setShownListener(nullptr);
    {
        std::lock_guard hold(b.signals.mutex);
        b.signals.stopRequested = true;
        b.signals.wake.notify_all();
    }
    wakeDisplay();
    // Never joined from itself, nor waited for when it stopped for good or
    // hangs in a display that does not answer: the program ends regardless.
    const bool self = std::this_thread::get_id() == b.thread.get_id();
    const bool lost = b.lost.load();  // parked for good, touching nothing
    if (!self && !lost && displayEnded(closeWait)) {
        b.thread.join();
    } else {
        if (b.exiting && !self && !lost) {
            std::fflush(nullptr);
            _exit(b.exitStatus);
        }
        b.thread.detach();
    }
    finishPictures();
    b.running.store(false);
    restoreQuitSignals();
    releaseAllKeys();
}

}  // namespace facility::sdl
