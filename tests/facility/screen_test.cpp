// Opening, pages, clearing, flipping and the changed-row marks.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core.h"
#include "page_fixture.h"

namespace facility::testing {
namespace {

struct Rows {
    int first, last;
};

// What the display thread would copy at its next refresh.
Rows takeRows() {
    std::lock_guard<std::mutex> hold(detail::screenMutex());
    const detail::ChangedRows rows = detail::takeChangedRows();
    return {rows.firstRow, rows.lastRow};
}

constexpr Rows none{0, -1};

#define EXPECT_ROWS(rows, f, l, why)                                                           \
    do {                                                                                       \
        const Rows r_ = (rows);                                                                \
        EXPECT_TRUE(r_.first == (f) && r_.last == (l))                                         \
            << why << ": got rows " << r_.first << ".." << r_.last << ", want " << (f) << ".." \
            << (l);                                                                            \
    } while (0)

using ScreenTest = PageTest;

TEST_F(ScreenTest, OpensWithEveryPageBackgroundAndPageZeroChosen) {
    memory::reset();
    ASSERT_EQ(openScreen(320, 200, 32, 3, 0, 0), 0);
    EXPECT_EQ(screenWidth(), 320);
    EXPECT_EQ(screenHeight(), 200);
    EXPECT_EQ(memory::pageCount(), 3);
    EXPECT_EQ(memory::workPage(), 0) << "work page 0 at opening";
    EXPECT_EQ(memory::visiblePage(), 0) << "visible page 0 at opening";
    for (int page = 0; page < 3; ++page)
        EXPECT_TRUE(drawn(page).empty()) << "page " << page << " is all background";
    EXPECT_ROWS(takeRows(), 0, 199, "the first refresh shows the whole page");
    EXPECT_ROWS(takeRows(), 0, -1, "taking the marks clears them");
}

TEST_F(ScreenTest, ModeNineteenIsEightHundredBySixHundred) {
    ASSERT_EQ(openScreen(19, 32, 2, 0, 0), 0);
    EXPECT_EQ(screenWidth(), 800);
    EXPECT_EQ(screenHeight(), 600);
    EXPECT_NE(openScreen(13, 32, 2, 0, 0), 0) << "an unknown mode fails";
    EXPECT_EQ(screenWidth(), 0) << "a failed open leaves no screen";
}

struct BadOpen {
    const char* name;
    int width, height, bits, pages;
};

TEST_F(ScreenTest, RefusesSizesItCannotMake) {
    const BadOpen cases[] = {
        {"zero width", 0, 480, 32, 2},          {"negative height", 640, -1, 32, 2},
        {"no pages", 640, 480, 32, 0},          {"too many pages", 640, 480, 32, 1000},
        {"absurd side", 1 << 20, 480, 32, 1},   {"absurd total", 16384, 16384, 32, 16},
        {"16 bits per pixel", 640, 480, 16, 2}, {"8 bits per pixel", 640, 480, 8, 2},
    };
    for (const BadOpen& c : cases) {
        EXPECT_NE(openScreen(c.width, c.height, c.bits, c.pages, 0, 0), 0) << c.name;
        EXPECT_EQ(screenWidth(), 0) << c.name << ": no screen afterwards";
        EXPECT_EQ(memory::pagePixels(0), nullptr) << c.name;
    }
}

TEST_F(ScreenTest, WithoutAScreenEverythingDoesNothing) {
    memory::failOpen(true);
    EXPECT_NE(openScreen(640, 480, 32, 2, 0, 0), 0) << "no window: openScreen fails";
    EXPECT_EQ(screenWidth(), 0);
    lockScreen();
    EXPECT_FALSE(memory::screenLocked()) << "no lock without a screen";
    setPages(1, 1);
    drawPixel(1, 1, white);
    drawLine(0, 0, 100, 100, white);
    drawCircle(50, 50, 20, white, 0, 0, 6.283186f, true);
    drawText(0, 0, "text", white);
    clearScreen();
    flipPages();
    unlockScreen();
    EXPECT_EQ(memory::pagePixels(0), nullptr);
    EXPECT_EQ(detail::takeChangedRows().pixels, nullptr) << "nothing to show";
    memory::failOpen(false);
    EXPECT_EQ(openScreen(640, 480, 32, 2, 0, 0), 0) << "opening works again";
}

TEST_F(ScreenTest, CloseForgetsTheScreen) {
    closeScreen();
    EXPECT_EQ(screenWidth(), 0);
    EXPECT_EQ(memory::pagePixels(0), nullptr);
    drawPixel(1, 1, white);  // must not touch freed pages
    closeScreen();           // twice is harmless
}

TEST_F(ScreenTest, BadPageNumbersLeaveThatChoiceAlone) {
    takeRows();
    setPages(5, -3);
    EXPECT_EQ(memory::workPage(), 1);
    EXPECT_EQ(memory::visiblePage(), 0);
    setPages(0, 2);
    EXPECT_EQ(memory::workPage(), 0) << "the good number is taken";
    EXPECT_EQ(memory::visiblePage(), 0) << "the bad one is not";
    EXPECT_ROWS(takeRows(), 0, -1, "the shown page did not change");
    flipPages(0, 7);
    flipPages(-2, 1);
    EXPECT_TRUE(drawn(1).empty()) << "a flip with a bad page does nothing";
}

TEST_F(ScreenTest, ANewlyVisiblePageIsShownWhole) {
    takeRows();
    setPages(1, 1);
    EXPECT_ROWS(takeRows(), 0, 479, "page 1 became visible");
    setPages(0, 1);
    EXPECT_ROWS(takeRows(), 0, -1, "still the same page: nothing to show");
}

TEST_F(ScreenTest, DrawingMarksRowsOnlyOnTheVisiblePage) {
    takeRows();
    drawLine(0, 10, 100, 20, white);
    EXPECT_ROWS(takeRows(), 0, -1, "work page 1 is not shown");
    setPages(0, 0);
    takeRows();
    drawLine(0, 10, 100, 20, white);
    drawPixel(5, 30, white);
    EXPECT_ROWS(takeRows(), 10, 30, "the rows drawn on the shown page");
    clearScreen();
    EXPECT_ROWS(takeRows(), 10, 30, "clearing marks the rows that held pixels");
    clearScreen();
    EXPECT_ROWS(takeRows(), 0, -1, "a clear page clears nothing");
}

TEST_F(ScreenTest, UnlockMarksRowsWhenTheWorkPageIsShown) {
    takeRows();
    lockScreen();
    unlockScreen(10, 20);
    EXPECT_ROWS(takeRows(), 0, -1, "work page not visible: no marks");
    setPages(0, 0);
    takeRows();
    struct Case {
        const char* name;
        int first, last;
        Rows want;
    };
    const Case cases[] = {
        {"a run", 10, 20, {10, 20}},      {"all", -1, -1, {0, 479}},
        {"clamped", -5, 1000, {0, 479}},  {"reversed", 30, 10, none},
        {"off the page", 500, 600, none},
    };
    for (const Case& c : cases) {
        lockScreen();
        unlockScreen(c.first, c.last);
        EXPECT_FALSE(memory::screenLocked()) << c.name;
        EXPECT_ROWS(takeRows(), c.want.first, c.want.last, c.name);
    }
}

TEST_F(ScreenTest, FlipCopiesTheWorkPageAndMarksWhatChanged) {
    drawPixel(5, 5, white);
    takeRows();
    flipPages();
    EXPECT_EQ(at(0, 5, 5), white) << "the pixel reached the shown page";
    EXPECT_ROWS(takeRows(), 5, 5, "only the row that changed");

    clearScreen();
    drawPixel(100, 200, red);
    flipPages();
    EXPECT_EQ(at(0, 5, 5), backgroundColour) << "the old pixel is gone from the shown page";
    EXPECT_EQ(at(0, 100, 200), red);
    EXPECT_ROWS(takeRows(), 5, 200, "rows of the old and the new picture");
    EXPECT_EQ(drawn(0).size(), 1u);

    flipPages(1, 1);
    EXPECT_ROWS(takeRows(), 0, -1, "a page onto itself does nothing");
}

// Pages in plain vectors next to the real ones, through a long random run
// of the operations: catches a bounding box that forgets a pixel (a later
// clear or flip would then leave it behind). The shapes are taken into the
// model as drawn; their pixels are tested elsewhere.
TEST_F(ScreenTest, PagesMatchAPlainModelThroughRandomOperations) {
    open(64, 48, 3);
    const int w = 64, h = 48;
    std::vector<std::vector<Colour>> model(3, std::vector<Colour>(w * h, backgroundColour));
    int work = 1, visible = 0;
    std::mt19937 rng(7);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    auto coordinate = [&] { return float(pick(2 * (w + 40)) - 40) / 2.0f; };
    auto drawnAsIs = [&] {
        const std::uint32_t* pixels = memory::pagePixels(work);
        model[work].assign(pixels, pixels + w * h);
    };
    for (int step = 0; step < 4000; ++step) {
        const Colour c = 0xFF000000u | rng();
        switch (pick(13)) {
            case 0:
            case 1:
            case 2:
            case 3: {
                const int x = pick(w + 20) - 10, y = pick(h + 20) - 10;
                drawPixel(float(x), float(y), c);
                if (x >= 0 && x < w && y >= 0 && y < h) model[work][y * w + x] = c;
                break;
            }
            case 4:
            case 5:
                clearScreen();
                std::fill(model[work].begin(), model[work].end(), backgroundColour);
                break;
            case 6:
            case 7:
                flipPages();
                model[visible] = model[work];
                break;
            case 8: {
                const int from = pick(3), to = pick(3);
                flipPages(from, to);
                model[to] = model[from];
                break;
            }
            case 9:
                work = pick(3);
                visible = pick(3);
                setPages(work, visible);
                break;
            case 10:
                drawLine(coordinate(), coordinate(), coordinate(), coordinate(), c);
                drawnAsIs();
                break;
            case 11:
                drawCircle(coordinate(), coordinate(), float(pick(30)), c, 0, float(pick(7)),
                           float(pick(7)), pick(2) == 0);
                drawnAsIs();
                break;
            case 12:
                drawText(coordinate(), coordinate(), "Wq#", c);
                drawnAsIs();
                break;
        }
        for (int page = 0; page < 3; ++page) {
            const std::uint32_t* pixels = memory::pagePixels(page);
            ASSERT_TRUE(std::equal(model[page].begin(), model[page].end(), pixels))
                << "page " << page << " differs from the model after step " << step;
        }
    }
}

TEST_F(ScreenTest, ASecondLockDoesNothingAndUnlockReleases) {
    lockScreen();
    lockScreen();
    EXPECT_TRUE(memory::screenLocked());
    drawPixel(1, 1, white);  // must not wait for the lock it holds
    setPages(0, 0);
    clearScreen();
    flipPages(1, 0);
    unlockScreen();
    EXPECT_FALSE(memory::screenLocked());
    EXPECT_TRUE(detail::screenMutex().try_lock()) << "the lock is free again";
    detail::screenMutex().unlock();
}

TEST_F(ScreenTest, ClosingWhileLockedFreesTheLock) {
    lockScreen();
    closeScreen();
    EXPECT_FALSE(memory::screenLocked());
    EXPECT_TRUE(detail::screenMutex().try_lock()) << "closing gave the lock back";
    detail::screenMutex().unlock();
}

}  // namespace
}  // namespace facility::testing
