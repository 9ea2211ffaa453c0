// The display thread's wait between refreshes: on the window system's
// connection and on an eventfd that the program's thread writes when the
// page shown changed or the display is to close, for at most the time the
// next refresh is due. The program's thread never calls SDL to wake it.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "sdl/backend.h"

namespace facility::sdl {
namespace {

// Gamepads tell nothing on the connection: SDL reads them as it pumps, so
// while one is open the wait is this short.
constexpr auto gamepadPoll = std::chrono::milliseconds(2);

}  // namespace

void wakeDisplay() {
    const int fd = backend().wakeFd;
    if (fd < 0) return;
    const std::uint64_t one = 1;
    // A full counter (never, at one a wake) or an interrupted write leaves
    // the display thread to its next refresh, at most refreshPeriod on.
    [[maybe_unused]] const ssize_t written = write(fd, &one, sizeof one);
}

void onShownChanged() {
    std::atomic<bool>& changed = backend().shownChanged;
    // Once a refresh of the display at the most: an unpaced program flips
    // far more often than that, and the flag stays set until it is taken.
    if (changed.load(std::memory_order_relaxed)) return;
    if (changed.exchange(true, std::memory_order_acq_rel)) return;
    wakeDisplay();
}

void readOutputPeriod(Display& d) {
    SDL_DisplayMode mode{};
    int rate = 0;
    if (d.window != nullptr && SDL_GetWindowDisplayMode(d.window, &mode) == 0) {
        rate = mode.refresh_rate;
    }
    if (rate <= 0) rate = assumedRefreshRate;
    d.outputPeriod = std::chrono::nanoseconds(1'000'000'000 / rate);
}

bool waitForWork(Display& d, Clock::time_point until) {
    if (gamepadsOpen(d)) until = std::min(until, Clock::now() + gamepadPoll);
    // Events SDL or the connection hold already are handled without a wait.
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return true;
    int connection = -2;  // none to listen to
    if (d.wayland != nullptr) {
        connection = waylandWaitFd(d);
    } else if (d.x != nullptr) {
        connection = xWaitFd(d);
    }
    if (connection == -1) return true;
    const auto left = until - Clock::now();
    if (left <= Clock::duration::zero()) return false;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec timeout{static_cast<time_t>(ns / 1'000'000'000),
                           static_cast<long>(ns % 1'000'000'000)};
    pollfd fds[2] = {{backend().wakeFd, POLLIN, 0}, {connection, POLLIN, 0}};
    const nfds_t count = connection >= 0 ? 2 : 1;
    if (ppoll(fds, count, &timeout, nullptr) <= 0) return false;
    if ((fds[0].revents & POLLIN) != 0) {
        std::uint64_t wakes = 0;
        [[maybe_unused]] const ssize_t read = ::read(fds[0].fd, &wakes, sizeof wakes);
    }
    return count == 2 && fds[1].revents != 0;
}

}  // namespace facility::sdl
