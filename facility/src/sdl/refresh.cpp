// One refresh of the display thread: the window's events, then under the
// screen lock the changed parts of the visible page and the keys, then,
// with the lock given back, the present.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>

#include "sdl/backend.h"
#include "sdl/overlay.h"

namespace facility::sdl {
namespace {

// Waits for the screen lock, giving up when asked to stop: the program may
// be exiting while it holds the lock. A program may also hold it for long,
// even while it waits for a key, so window events and presses are still
// seen meanwhile; the key table itself only changes under the lock.
bool lockScreenOrStop(Display& d) {
    std::mutex& screen = detail::screenMutex();
    Backend::Signals& s = backend().signals;
    auto pause = std::chrono::microseconds(250);
    auto nextEvents = Clock::now() + refreshPeriod;
    for (;;) {
        if (screen.try_lock()) {
            d.holdsScreen = true;
            return true;
        }
        {
            std::unique_lock hold(s.mutex);
            if (s.wake.wait_for(hold, pause, [&s] { return s.stopRequested; })) return false;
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

void unlockScreen(Display& d) {
    d.holdsScreen = false;
    detail::screenMutex().unlock();
}

// The rows of `r` on the page that differ from the window surface go into
// it, as bands of whole rows of the rectangle; returns the new count. A row
// is compared only up to its first difference, so a picture that moved all
// over costs little more than the copy, and one that stood still sends the
// window system only the rows that changed.
int copyChangedRows(const std::uint32_t* page, int width, const Rect& r, SDL_Surface* surface,
                    Rect* out, int count, int room) {
    auto* to = static_cast<unsigned char*>(surface->pixels);
    const std::size_t bytes = std::size_t(r.x1 - r.x0 + 1) * sizeof *page;
    int bandStart = -1;
    for (int y = r.y0; y <= r.y1 + 1; ++y) {
        bool differs = false;
        if (y <= r.y1) {
            const std::uint32_t* from = page + std::size_t(y) * width + r.x0;
            unsigned char* row =
                to + std::size_t(y) * surface->pitch + std::size_t(r.x0) * sizeof *page;
            differs = std::memcmp(row, from, bytes) != 0;
            if (differs) std::memcpy(row, from, bytes);
        }
        if (differs && bandStart < 0) bandStart = y;
        if (!differs && bandStart >= 0) {
            if (count == room) count = mergeRects(out, count, room / 2, 4 * mergeSlack);
            out[count++] = {r.x0, bandStart, r.x1, y - 1};
            bandStart = -1;
        }
    }
    return count;
}

// Under the lock: what changed on the visible page since the last refresh.
// Where the window surface is the picture, unscaled, the changed rows go
// straight into it. Otherwise into the picture copy: the page's own marks
// bound the search, and within them only the stretches that differ from
// what the window shows are taken, since scaling and sending them costs
// more than looking. After the presenter was laid out anew, all of it.
void copyChanges(Display& d, Changes& changes) {
    detail::ChangedRegion& region = d.region;
    detail::takeChangedRegion(region);
    changes.count = 0;
    if (region.pixels == nullptr || region.width != d.width || region.height != d.height) return;
    const bool direct = d.render == Render::surface && d.surface.direct;
    if (d.needWhole) {
        changes.rects[changes.count++] = {0, 0, d.width - 1, d.height - 1};
        d.needWhole = false;
        if (direct) {
            copyRects(region.pixels, d.width, changes, d.surface.surface->pixels,
                      d.surface.surface->pitch);
        } else {
            copyRects(region.pixels, d.width, changes, d.picture.data(), d.width * 4);
        }
        return;
    }
    Rect* found = d.found;
    int count = 0;
    if (direct) {
        for (int i = 0; i < region.count; ++i)
            count = copyChangedRows(region.pixels, d.width, region.rects[i], d.surface.surface,
                                    found, count, std::size(d.found));
    } else {
        for (int i = 0; i < std::min(region.count, 2); ++i)
            prefetchRect(region.pixels, d.width, region.rects[i], d.picture.data());
        for (int i = 0; i < region.count; ++i) {
            if (i + 2 < region.count)
                prefetchRect(region.pixels, d.width, region.rects[i + 2], d.picture.data());
            count = copyDifferences(region.pixels, d.width, region.rects[i], d.picture.data(),
                                    found, count, std::size(d.found));
        }
    }
    // Changes near each other join; a few unchanged pixels more are
    // cheaper than another update. The surface holds all of the picture, so
    // an update that takes in unchanged pixels sends the right ones.
    changes.count = mergeRects(found, count, maxChanges, mergeSlack);
    std::copy(found, found + changes.count, changes.rects);
}

}  // namespace

bool refresh(Display& d, bool takePage) {
    Backend& b = backend();
    if (!lockScreenOrStop(d)) return false;
    const bool ready = d.render == Render::gpu ? gpuPrepare(d) : surfacePrepare(d);
    if (!ready) {
        unlockScreen(d);
        return false;
    }
    Changes changes;
    changes.count = 0;
    // A held picture stays as it is; what changed meanwhile is still marked
    // on the page and shown once it is let go. Between two presents of an
    // output refresh the marks gather, to be taken at the next.
    if (takePage && copyPageNow()) {
        // Cleared before the marks are taken: a change after them tells
        // anew, one before them is in them.
        b.shownChanged.store(false, std::memory_order_relaxed);
        copyChanges(d, changes);
    }
    d.drawsOnShown = detail::viewPages().workIsShown();
    if (d.pictureAsked) takePicture(d);
    bool down[keyCount];
    const bool pressed = readKeys(d, down);
    publishKeys(down);
    unlockScreen(d);

    if (pressed) notePress();
    const bool presented = changes.count > 0;
    // The player's status comes and goes with no change of the page.
    const bool statusMoved =
        d.render == Render::gpu ? gpuStatusChanged(d.gpu) : surfaceStatusChanged(d);
    if (changes.count > 0 || d.needPresent || statusMoved) {
        stopUnlessRoom(d);
        if (d.render == Render::gpu) {
            gpuPresent(d, changes);
        } else {
            surfacePresent(d, changes);
        }
    }
    if (b.refreshes.fetch_add(1) + 1 == settledRefreshes) {
        std::lock_guard hold(b.signals.mutex);
        b.signals.wake.notify_all();
    }
    return presented;
}

}  // namespace facility::sdl
