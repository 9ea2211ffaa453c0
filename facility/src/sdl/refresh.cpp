// One refresh of the display thread: the window's events, then under the
// screen lock the changed parts of the visible page and the keys, then,
// with the lock given back, the present.
#include <algorithm>
#include <iterator>
#include <mutex>

#include "screen_state.h"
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

// Under the lock: what changed on the visible page since the last refresh.
// The page's own marks bound the search, and within them only the
// stretches that differ from what the window shows are taken: a page
// switched in is marked whole, though most of it is the picture already
// shown, and every pixel sent costs the window system a copy. The picture
// kept to compare with is the window surface itself where the picture lands
// on it unscaled, row for row; else the picture copy, which is then scaled.
// After the presenter was laid out anew, all of it.
void copyChanges(Display& d, Changes& changes) {
    detail::ChangedRegion& region = d.region;
    detail::takeChangedRegion(region);
    changes.count = 0;
    if (region.pixels == nullptr || region.width != d.width || region.height != d.height) return;
    const bool direct = d.render == Render::surface && d.surface.direct;
    std::uint32_t* kept = d.picture.data();
    if (direct) {
        SDL_Surface* surface = d.surface.surface;
        if (surface->pitch != d.width * 4) {
            // Rows apart in the surface: the marked parts go in as they are.
            if (d.needWhole) {
                changes.rects[changes.count++] = {0, 0, d.width - 1, d.height - 1};
                d.needWhole = false;
            } else {
                changes.count = region.count;
                std::copy(region.rects, region.rects + region.count, changes.rects);
            }
            copyRects(region.pixels, d.width, changes, surface->pixels, surface->pitch);
            // The surface holds all of the picture, so an update that takes
            // in unchanged pixels sends the right ones, and fewer requests
            // cost the X server less.
            changes.count = mergeRects(changes.rects, changes.count, maxChanges, mergeSlack);
            return;
        }
        kept = static_cast<std::uint32_t*>(surface->pixels);
    }
    if (d.needWhole) {
        changes.rects[changes.count++] = {0, 0, d.width - 1, d.height - 1};
        d.needWhole = false;
        copyRects(region.pixels, d.width, changes, kept, d.width * 4);
        return;
    }
    Rect* found = d.found;
    int count = 0;
    for (int i = 0; i < std::min(region.count, 2); ++i)
        prefetchRect(region.pixels, d.width, region.rects[i], kept);
    for (int i = 0; i < region.count; ++i) {
        if (i + 2 < region.count) prefetchRect(region.pixels, d.width, region.rects[i + 2], kept);
        count = copyDifferences(region.pixels, d.width, region.rects[i], kept, found, count,
                                std::size(d.found));
    }
    // Changes near each other join; a few unchanged pixels more are
    // cheaper than another update.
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
    d.drawsOnShown = detail::screen.work == detail::screen.visible;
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
