// The in-memory backend: no window, keys held by a script, a virtual clock,
// and read-back of every page. Tests and replay programs link it.
#include <atomic>

#include "facility/facility.h"
#include "facility/memory.h"
#include "facility/testing.h"
#include "platform.h"

namespace facility {
namespace {

constexpr int keyCount = 128;

// Keys may be set from a thread other than the one that polls them.
std::atomic<bool> keys[keyCount];
std::atomic<bool> pendingPress{false};
std::atomic<bool> openFails{false};
std::atomic<double> clock{0.0};

bool isKey(int code) {
    return code >= 0 && code < keyCount;
}

}  // namespace

namespace detail {

bool backendOpen(int, int, bool) {
    return !openFails.load();
}
void backendClose() {}

}  // namespace detail

int keyDown(int scanCode) {
    return isKey(scanCode) && keys[scanCode].load() ? -1 : 0;
}

double clockSeconds() {
    return clock.load();
}

// Only a script presses keys, and it runs on the caller's thread, so a wait
// for a press that is not already pending could never end: it returns at
// once, as if the press had come.
void sleepMs(int ms) {
    if (ms == -1) {
        pendingPress.store(false);
        return;
    }
    if (ms <= 0) return;
    clock.store(clock.load() + ms / 1000.0);
}

namespace memory {

void reset() {
    closeScreen();
    skipDrawing(false);
    releaseKeys();
    pendingPress.store(false);
    clock.store(0.0);
    openFails.store(false);
}

void failOpen(bool fail) {
    openFails.store(fail);
}

void setKey(int scanCode, bool held) {
    if (!isKey(scanCode)) return;
    if (!keys[scanCode].exchange(held) && held) pendingPress.store(true);
}

void setClock(double seconds) {
    clock.store(seconds);
}

void releaseKeys() {
    for (auto& key : keys)
        key.store(false);
}

int pageCount() {
    return detail::viewPages().pageCount;
}

const std::uint32_t* pagePixels(int page) {
    return detail::pagePixels(page);
}

int workPage() {
    return detail::viewPages().work;
}
int visiblePage() {
    return detail::viewPages().visible;
}
bool screenLocked() {
    return detail::programHoldsScreen();
}

}  // namespace memory
}  // namespace facility
