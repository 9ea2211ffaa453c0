// Quitting: Escape's way out on the program's thread, SIGINT and SIGTERM
// taken as Escape, the window's close button, and the display thread's
// stop for good when its display is lost.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "sdl/backend.h"

namespace facility::sdl {
namespace {

void onQuitSignal(int) {
    backend().quitRequested.store(true, std::memory_order_release);
}

}  // namespace

void requestQuit() {
    Backend& b = backend();
    b.quitRequested.store(true, std::memory_order_release);
    std::lock_guard hold(b.signals.mutex);
    b.signals.wake.notify_all();
}

[[noreturn]] void stopForGood(const char* why) {
    Backend& b = backend();
    if (!b.lost.load()) std::snprintf(b.lostMessage, sizeof b.lostMessage, "%s", why);
    if (b.display.holdsScreen) {
        b.display.holdsScreen = false;
        detail::screenMutex().unlock();
    }
    {
        std::lock_guard hold(b.signals.mutex);
        if (b.signals.opening == Opening::pending) {
            detail::setScreenFailure(b.lostMessage);
            b.signals.opening = Opening::failed;
        }
        b.lost.store(true);
        b.quitRequested.store(true, std::memory_order_release);
        b.signals.wake.notify_all();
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
    Backend& b = backend();
    if (!b.quitRequested.load(std::memory_order_acquire)) return;
    const bool lost = b.lost.load();
    if (lost) std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, b.lostMessage);
    const int status = lost ? 1 : quitStatus();
    closeOnExit(status, nullptr);
    std::exit(status);
}

// Runs before the screen's own exit handler. A display thread that is still
// at work when the wait is over (blocked in a display that does not answer,
// or a software rasteriser still compiling its first shaders) must not see
// the libraries' destructors run under it: the program ends there, with its
// status, instead of going on through them (closeDisplay).
void closeOnExit(int status, void*) {
    Backend& b = backend();
    b.exiting = true;
    b.exitStatus = status;
    detail::backendClose();
}

// SIGINT (Ctrl+C) and SIGTERM end the program as Escape does, on the
// program's own thread at its next facility call. A signal the program's
// caller ignores stays ignored (nohup).
void catchQuitSignals() {
    Backend& b = backend();
    if (b.signalsCaught) return;
    struct sigaction quit {};
    quit.sa_handler = onQuitSignal;
    sigemptyset(&quit.sa_mask);
    quit.sa_flags = SA_RESTART;
    for (auto [number, old] :
         {std::pair{SIGINT, &b.oldInterrupt}, std::pair{SIGTERM, &b.oldTerminate}}) {
        sigaction(number, nullptr, old);
        if (old->sa_handler == SIG_DFL) sigaction(number, &quit, nullptr);
    }
    b.signalsCaught = true;
}

void restoreQuitSignals() {
    Backend& b = backend();
    if (!b.signalsCaught) return;
    sigaction(SIGINT, &b.oldInterrupt, nullptr);
    sigaction(SIGTERM, &b.oldTerminate, nullptr);
    b.signalsCaught = false;
}

}  // namespace facility::sdl
