// Pages, the screen lock, opening and closing, clear / flip / setPages.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>

#include "facility/facility.h"
#include "pixels.h"
#include "screen_state.h"

namespace facility {
namespace detail {

Screen screen;

std::mutex& screenMutex() {
    static std::mutex mutex;
    return mutex;
}

bool programHoldsScreen() {
    return screen.programHolds;
}

PagesView viewPages() {
    return {screen.open,      screen.width, screen.height,
            screen.pageCount, screen.work,  screen.visible};
}

const std::uint32_t* pagePixels(int page) {
    if (!screen.open || page < 0 || page >= screen.pageCount) return nullptr;
    return screen.pages[page].pixels;
}

namespace {
char failure[256] = "";
void (*shownListener)() = nullptr;
// The page shown changed while the program held the lock: told at its
// unlockScreen, when the display may take it.
bool shownWhileHeld = false;

void tellShown() {
    if (screen.programHolds) {
        shownWhileHeld = true;
    } else if (shownListener != nullptr) {
        shownListener();
    }
}
}  // namespace

void setShownListener(void (*listener)()) {
    shownListener = listener;
}

namespace {
// The display the next screen opens on, and the one the open screen is on.
DisplayBackend display{backendOpen, backendClose};
DisplayBackend opened = display;
}  // namespace

void useDisplay(const DisplayBackend& chosen) {
    display = chosen;
}

void setScreenFailure(const char* message) {
    std::snprintf(failure, sizeof failure, "%s", message);
}

const char* articleBefore(int number) {
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, "%d", number < 0 ? 0 : number);
    // The leading group of three digits is said first: eight..., eleven,
    // eighteen (as in eleven thousand) take "an".
    const int lead = n % 3 == 0 ? 3 : n % 3;
    if (digits[0] == '8') return "an";
    if (lead == 2 && digits[0] == '1' && (digits[1] == '1' || digits[1] == '8')) return "an";
    return "a";
}

}  // namespace detail

std::string_view screenFailure() {
    return detail::failure;
}

namespace {

using detail::Page;
using detail::screen;
using detail::ScreenGuard;

// Larger sides or totals are taken for a mistake rather than an allocation
// the program could use.
constexpr int maxSide = 16384;
constexpr std::size_t maxTotalPixels = std::size_t{1} << 28;

bool isPage(int page) {
    return page >= 0 && page < screen.pageCount;
}

void closeAtExit() {
    closeScreen();
}

}  // namespace

int openScreen(int width, int height, int bitsPerPixel, int pages, int flags, int rate) {
    (void)rate;  // the display's own rate is the only one we show at
    closeScreen();
    detail::setScreenFailure("");
    char unfit[96];
    std::snprintf(unfit, sizeof unfit, "cannot open %s %dx%d screen of %d bits in %d pages",
                  detail::articleBefore(width), width, height, bitsPerPixel, pages);
    // Pixels are 32 bits whatever is asked; a program asking for another
    // depth expects a picture we do not make.
    const bool fits =
        bitsPerPixel == 32 && width > 0 && height > 0 && width <= maxSide && height <= maxSide &&
        pages >= 1 && pages <= detail::maxPages &&
        std::size_t(width) * std::size_t(height) * std::size_t(pages) <= maxTotalPixels;
    if (!fits) {
        detail::setScreenFailure(unfit);
        return 1;
    }
    const std::size_t pagePixels = std::size_t(width) * std::size_t(height);

    // Every page's tiles, the changed tiles of the page shown, and one row
    // of scratch for turning those into rectangles.
    const int tilesWide = (width + detail::tileSize - 1) >> detail::tileShift;
    const int tilesHigh = (height + detail::tileSize - 1) >> detail::tileShift;
    const std::size_t tileCount = std::size_t(tilesWide) * std::size_t(tilesHigh);
    std::uint32_t* storage = nullptr;
    std::uint8_t* tileStorage = nullptr;
    try {
        storage = new std::uint32_t[pagePixels * pages];
        tileStorage = new std::uint8_t[tileCount * (pages + 1) + tilesWide]();
    } catch (const std::bad_alloc&) {
        delete[] storage;
        detail::setScreenFailure("out of memory");
        return 1;
    }
    detail::fillPixels(storage, pagePixels * pages, backgroundColour);

    // The lock is made before the exit handler is registered, so it is still
    // there when the handler closes the screen.
    std::mutex& mutex = detail::screenMutex();
    static const bool registered = std::atexit(closeAtExit) == 0;
    (void)registered;
    {
        std::lock_guard<std::mutex> hold(mutex);
        screen = detail::Screen{};
        screen.width = width;
        screen.height = height;
        screen.pageCount = pages;
        screen.tilesWide = tilesWide;
        screen.tilesHigh = tilesHigh;
        screen.storage = storage;
        screen.tileStorage = tileStorage;
        for (int i = 0; i < pages; ++i)
            screen.pages[i] = Page{storage + pagePixels * i, tileStorage + tileCount * i};
        // The display shows nothing of the page yet.
        screen.changed = tileStorage + tileCount * pages;
        std::memset(screen.changed, 1, tileCount);
        screen.open = true;
        detail::setFastPixels();
    }
    detail::opened = detail::display;
    if (!detail::opened.open(width, height, (flags & 1) != 0)) {
        if (detail::failure[0] == '\0') {
            char none[96];
            std::snprintf(none, sizeof none, "cannot open %s %dx%d screen",
                          detail::articleBefore(width), width, height);
            detail::setScreenFailure(none);
        }
        {
            std::lock_guard<std::mutex> hold(mutex);
            screen = detail::Screen{};
        }
        delete[] storage;
        delete[] tileStorage;
        return 1;
    }
    return 0;
}

int openScreen(int mode, int bitsPerPixel, int pages, int flags, int rate) {
    if (mode == 19) return openScreen(800, 600, bitsPerPixel, pages, flags, rate);
    closeScreen();
    detail::setScreenFailure("unknown screen mode");
    return 1;
}

void closeScreen() {
    if (!screen.open) return;
    // The display thread may be waiting for the lock; it must get it to stop.
    if (screen.programHolds) {
        screen.programHolds = false;
        detail::screenMutex().unlock();
    }
    detail::shownWhileHeld = false;
    detail::opened.close();
    std::uint32_t* storage = screen.storage;
    std::uint8_t* tileStorage = screen.tileStorage;
    {
        std::lock_guard<std::mutex> hold(detail::screenMutex());
        screen = detail::Screen{};
    }
    delete[] storage;
    delete[] tileStorage;
}

int screenWidth() {
    return screen.width;
}
int screenHeight() {
    return screen.height;
}

void setPages(int workPage, int visiblePage) {
    if (!screen.open) return;
    bool shown = false;
    {
        ScreenGuard guard;
        const bool drewOnShown = detail::workIsVisible();
        if (isPage(workPage)) screen.work = workPage;
        if (isPage(visiblePage) && visiblePage != screen.visible) {
            // The display shows the page that was visible, but for its
            // changed tiles; outside the tiles of both pages both are
            // background.
            detail::markPagesChanged(screen.pages[screen.visible], screen.pages[visiblePage]);
            screen.visible = visiblePage;
            shown = true;
        }
        // From now on drawing changes the page shown, and tells nobody.
        shown = shown || (!drewOnShown && detail::workIsVisible());
        detail::setFastPixels();
    }
    if (shown) detail::tellShown();
}

bool drawingOn() {
    return detail::drawingOn();
}

void skipDrawing(bool skip) {
    screen.skipDrawing = skip;
    // Once drawing is on again no page is known to be blank.
    if (!skip) {
        for (Page& page : screen.pages)
            page.blank = false;
    }
}

void lockScreen() {
    if (!screen.open || screen.programHolds) return;
    detail::screenMutex().lock();
    screen.programHolds = true;
}

void unlockScreen(int firstRow, int lastRow) {
    if (!screen.open) return;
    if (firstRow == -1 && lastRow == -1) {
        firstRow = 0;
        lastRow = screen.height - 1;
    }
    bool shown = detail::workIsVisible();
    if (screen.programHolds) {
        if (shown) detail::markRowsChanged(firstRow, lastRow);
        shown = shown || detail::shownWhileHeld;
        detail::shownWhileHeld = false;
        screen.programHolds = false;
        detail::screenMutex().unlock();
    } else if (shown) {
        std::lock_guard<std::mutex> hold(detail::screenMutex());
        detail::markRowsChanged(firstRow, lastRow);
    }
    if (shown) detail::tellShown();
}

void flipPages(int fromPage, int toPage) {
    if (!screen.open) return;
    if (fromPage == -1) fromPage = screen.work;
    if (toPage == -1) toPage = screen.visible;
    if (!isPage(fromPage) || !isPage(toPage) || fromPage == toPage) return;
    Page& from = screen.pages[fromPage];
    Page& to = screen.pages[toPage];
    if (toPage == screen.visible) {
        {
            ScreenGuard guard;
            // What the copy may change: the tiles of either page.
            detail::markPagesChanged(to, from);
            detail::copyTiles(to, from);
        }
        detail::tellShown();
    } else {
        detail::copyTiles(to, from);
    }
}

void clearScreen() {
    if (!screen.open) return;
    Page& page = screen.pages[screen.work];
    if (detail::workIsVisible()) {
        ScreenGuard guard;
        detail::markPageChanged(page);
        detail::clearTiles(page);
    } else {
        detail::clearTiles(page);
    }
}

}  // namespace facility
