// The desktop's clock and sleep: sleepMs sleeps in slices, so that a quit
// signal, which sets its flag without a notification, ends it soon, and
// sleepMs(-1) waits for a press seen by the display thread.
#include <sys/prctl.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "facility/desktop.h"
#include "sdl/backend.h"

namespace facility {
namespace sdl {
namespace {

// How often a long sleep looks for a quit signal.
constexpr auto signalCheck = std::chrono::milliseconds(20);

}  // namespace

void wantPreciseSleeps() {
    // Frame pacing sleeps a few milliseconds at a time; the default 50 us
    // of slack is visible jitter at 60 frames a second.
    thread_local bool done = false;
    if (!done) {
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        done = true;
    }
}

void notePress() {
    Backend::Signals& s = backend().signals;
    std::lock_guard hold(s.mutex);
    s.pressPending = true;
    s.wake.notify_all();
}

}  // namespace sdl

namespace desktop {

double clockSeconds() {
    return std::chrono::duration<double>(sdl::Clock::now().time_since_epoch()).count();
}

void sleepMs(int ms) {
    sdl::quitIfAsked();
    sdl::Backend& b = sdl::backend();
    sdl::Backend::Signals& s = b.signals;
    if (ms == -1) {
        // Nothing could ever press a key without a window.
        if (!b.running.load()) return;
        std::unique_lock hold(s.mutex);
        while (!s.wake.wait_for(hold, sdl::signalCheck,
                                [&] { return s.pressPending || b.quitRequested.load(); })) {
        }
        s.pressPending = false;
    } else if (ms > 0) {
        sdl::wantPreciseSleeps();
        const auto until = sdl::Clock::now() + std::chrono::milliseconds(ms);
        std::unique_lock hold(s.mutex);
        while (!s.wake.wait_until(hold, std::min(until, sdl::Clock::now() + sdl::signalCheck), [&] {
            return b.quitRequested.load();
        }) && sdl::Clock::now() < until) {
        }
    }
    sdl::quitIfAsked();
}

}  // namespace desktop
}  // namespace facility
