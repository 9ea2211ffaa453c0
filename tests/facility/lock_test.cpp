// The screen lock against a thread that refreshes like the display thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "page_fixture.h"
#include "platform.h"

namespace facility::testing {
namespace {

using LockTest = PageTest;

// The program draws each frame on the shown page, row by row, in one
// colour per frame, between lockScreen and unlockScreen. A refresh must
// only ever see whole frames: every changed row in one colour.
TEST_F(LockTest, ARefreshNeverSeesAHalfDrawnFrame) {
    open(160, 120);
    setPages(0, 0);
    std::atomic<bool> done{false};
    std::atomic<int> refreshes{0}, torn{0};
    std::thread display([&] {
        static detail::ChangedRegion region;
        while (!done.load()) {
            {
                std::lock_guard<std::mutex> hold(detail::screenMutex());
                detail::takeChangedRegion(region);
                if (region.pixels && region.count > 0) {
                    const Colour first = region.pixels[0];
                    for (int i = 0; i < region.width * region.height; ++i)
                        if (region.pixels[i] != first) {
                            torn.fetch_add(1);
                            break;
                        }
                    refreshes.fetch_add(1);
                }
            }
            std::this_thread::yield();
        }
    });
    // Frames go on until the refreshing thread has looked several times: on
    // a busy machine it may not be scheduled before the first few hundred.
    for (int frame = 1; frame <= 300 || (refreshes.load() < 20 && frame < 3000000); ++frame) {
        lockScreen();
        const Colour colour = 0xFF000000u | (frame * 0x010203u);
        for (int y = 0; y < 120; ++y)
            drawLine(0, float(y), 159, float(y), colour);
        unlockScreen();
        std::this_thread::yield();
    }
    done.store(true);
    display.join();
    EXPECT_EQ(torn.load(), 0) << "a refresh saw two frames mixed";
    EXPECT_GT(refreshes.load(), 0) << "the refreshing thread ran";
}

// Drawing on a page that is not shown takes no lock at all: it goes on
// while another thread holds the lock.
TEST_F(LockTest, DrawingOffScreenNeedsNoLock) {
    std::atomic<bool> held{false}, release{false};
    std::thread display([&] {
        std::lock_guard<std::mutex> hold(detail::screenMutex());
        held.store(true);
        while (!release.load())
            std::this_thread::yield();
    });
    while (!held.load())
        std::this_thread::yield();
    drawPixel(3, 3, white);
    drawLine(0, 10, 100, 10, white);
    drawCircle(50, 50, 10, white, 0, 0, 6.283186f, true);
    drawText(0, 100, "ok", white);
    clearScreen();
    flipPages(0, 1);  // onto the work page, not the shown one
    release.store(true);
    display.join();
    EXPECT_TRUE(drawn(1).empty()) << "the work page was drawn and cleared";
}

}  // namespace
}  // namespace facility::testing
