// Opening, pages, clearing, flipping and what the display is given to show.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "facility/pixel_runs.h"
#include "page_fixture.h"
#include "platform.h"

namespace facility::testing {
namespace {

using detail::Rect;
using Region = std::vector<Rect>;

// Every pixel of columns x0..x1 of rows y0..y1 is in the region.
bool coversAll(const Region& region, int x0, int y0, int x1, int y1) {
    // Both ends of each range are inclusive. A reversed range, such as y0 = 30 and y1 = 10, runs
    // no iteration and gives true, so a caller that expects no rows has to handle that case
    // itself.
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (!covers(region, x, y)) return false;
    return true;
}

using ScreenTest = PageTest;

TEST_F(ScreenTest, OpensWithEveryPageBackgroundAndPageZeroChosen) {
    // The other tests start with a screen already open. This one goes back to a reset backend
    // first, so the page numbers and the first region it checks belong to the open on the next
    // line.
    memory::reset();
    ASSERT_EQ(openScreen(320, 200, 32, 3, 0, 0), 0);
    EXPECT_EQ(screenWidth(), 320);
    EXPECT_EQ(screenHeight(), 200);
    EXPECT_EQ(memory::pageCount(), 3);
    EXPECT_EQ(memory::workPage(), 0) << "work page 0 at opening";
    EXPECT_EQ(memory::visiblePage(), 0) << "visible page 0 at opening";
    for (int page = 0; page < 3; ++page)
        EXPECT_TRUE(drawn(page).empty()) << "page " << page << " is all background";
    // The region is the full 320 * 200 = 64000 pixels although no page has been drawn on: the
    // display has been given nothing yet, so it cannot be taken to hold the background already.
    const Region first = takeRegion();
    EXPECT_TRUE(wellFormed(first));
    EXPECT_EQ(areaOf(first), 320 * 200) << "the first refresh shows the whole page";
    // Taking a region empties it. Many tests below call takeRegion and drop the result for just
    // this reason: what they take next then comes only from the calls in between.
    EXPECT_TRUE(takeRegion().empty()) << "taking the region clears it";
}

TEST_F(ScreenTest, ModeNineteenIsEightHundredBySixHundred) {
    // This overload takes one mode number in place of the width and height; the bits, the page
    // count and the two last arguments follow as in the other one.
    ASSERT_EQ(openScreen(19, 32, 2, 0, 0), 0);
    EXPECT_EQ(screenWidth(), 800);
    EXPECT_EQ(screenHeight(), 600);
    // The open of mode 19 has just succeeded, so the width going from 800 to 0 shows that a failed
    // open also takes away the screen that was there before it.
    EXPECT_NE(openScreen(13, 32, 2, 0, 0), 0) << "an unknown mode fails";
    EXPECT_EQ(screenWidth(), 0) << "a failed open leaves no screen";
}

struct BadOpen {
    const char* name;
    int width, height, bits, pages;
};

TEST_F(ScreenTest, RefusesSizesItCannotMake) {
    // Two rows are about arithmetic. 16384 * 16384 * 16 is 2^32 pixels, which wraps to 0 in 32
    // bits, so the total has to be worked out in a wider type. A side of 1 << 20 by 480 at four
    // bytes a pixel is 2013265920 bytes, still below 2^31, so a check for overflow alone would let
    // it through.
    const BadOpen cases[] = {
        {"zero width", 0, 480, 32, 2},          {"negative height", 640, -1, 32, 2},
        {"no pages", 640, 480, 32, 0},          {"too many pages", 640, 480, 32, 1000},
        {"absurd side", 1 << 20, 480, 32, 1},   {"absurd total", 16384, 16384, 32, 16},
        {"16 bits per pixel", 640, 480, 16, 2}, {"8 bits per pixel", 640, 480, 8, 2},
    };
    for (const BadOpen& c : cases) {
        EXPECT_NE(openScreen(c.width, c.height, c.bits, c.pages, 0, 0), 0) << c.name;
        // Only the first row begins with a screen open. From the second row on there is none, and
        // the check is that a refused open does not leave a half-made one.
        EXPECT_EQ(screenWidth(), 0) << c.name << ": no screen afterwards";
        EXPECT_EQ(memory::pagePixels(0), nullptr) << c.name;
    }
}

TEST_F(ScreenTest, WithoutAScreenEverythingDoesNothing) {
    // The switch stays on until it is turned off near the end. The checks in between are EXPECTs,
    // so one that fails does not leave the test before the switch is off again.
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
    // The lockScreen above took no lock, so this call has nothing to release and must not unlock a
    // mutex that nobody holds.
    unlockScreen();
    EXPECT_EQ(memory::pagePixels(0), nullptr);
    // The region is taken directly here, because takeRegion returns only the rectangles and the
    // null pixel pointer is part of what is checked.
    detail::ChangedRegion region;
    detail::takeChangedRegion(region);
    EXPECT_TRUE(region.pixels == nullptr && region.count == 0) << "nothing to show";
    memory::failOpen(false);
    EXPECT_EQ(openScreen(640, 480, 32, 2, 0, 0), 0) << "opening works again";
}

TEST_F(ScreenTest, AFailedOpenNamesTheSizeWithItsArticle) {
    struct Case {
        int width, height;
        const char* says;
    };
    // The first digits alone do not settle the article: 18 is read "eighteen" and takes "an",
    // while 1800 is read "one thousand eight hundred" and takes "a". In the same way 8 and 800
    // take "an", and 640 takes "a".
    const Case cases[] = {
        {640, 480, "cannot open a 640x480 screen"},   {800, 600, "cannot open an 800x600 screen"},
        {8, 8, "cannot open an 8x8 screen"},          {11, 5, "cannot open an 11x5 screen"},
        {1800, 900, "cannot open a 1800x900 screen"}, {18, 5, "cannot open an 18x5 screen"}};
    memory::failOpen(true);
    for (const Case& c : cases) {
        EXPECT_NE(openScreen(c.width, c.height, 32, 2, 0, 0), 0);
        EXPECT_EQ(screenFailure(), c.says) << "eight, eleven and eighteen take \"an\"";
    }
    memory::failOpen(false);
}

TEST_F(ScreenTest, CloseForgetsTheScreen) {
    closeScreen();
    EXPECT_EQ(screenWidth(), 0);
    EXPECT_EQ(memory::pagePixels(0), nullptr);
    drawPixel(1, 1, white);  // must not touch freed pages
    closeScreen();           // twice is harmless
}

TEST_F(ScreenTest, BadPageNumbersLeaveThatChoiceAlone) {
    // The pixel lands on work page 1, which is hidden, and makes it differ from page 0. A visible
    // page wrongly changed would then show up as a region that is not empty.
    drawPixel(5, 5, white);
    takeRegion();
    // Neither number names a page, so the work page stays 1 and the visible page stays 0. The next
    // setPages mixes a good number with a bad one to show that each is judged on its own.
    setPages(5, -3);
    EXPECT_EQ(memory::workPage(), 1);
    EXPECT_EQ(memory::visiblePage(), 0);
    setPages(0, 2);
    EXPECT_EQ(memory::workPage(), 0) << "the good number is taken";
    EXPECT_EQ(memory::visiblePage(), 0) << "the bad one is not";
    EXPECT_TRUE(takeRegion().empty()) << "the shown page did not change";
    // The source comes first and the target second: this call has a bad target, the next a bad
    // source. The one pixel on page 1 must outlast both.
    flipPages(0, 7);
    flipPages(-2, 1);
    EXPECT_EQ(drawn(1).size(), 1u) << "a flip with a bad page does nothing";
}

// The display shows the page that was visible; where neither page was
// drawn on, both are background, so only the parts drawn on either change.
TEST_F(ScreenTest, ANewlyVisiblePageShowsWhereEitherPageWasDrawnOn) {
    setPages(0, 0);
    drawPixel(5, 5, white);
    setPages(1, 0);
    drawPixel(300, 200, red);
    // The pixel at (5, 5) was marked when it was drawn, since page 0 was shown then. Dropping that
    // mark means that whatever is found after the next setPages comes from the change of page
    // itself.
    takeRegion();
    setPages(1, 1);
    const Region region = takeRegion();
    EXPECT_TRUE(wellFormed(region));
    EXPECT_TRUE(covers(region, 5, 5)) << "the pixel leaving the display";
    EXPECT_TRUE(covers(region, 300, 200)) << "the pixel coming onto it";
    EXPECT_LE(areaOf(region), 2 * detail::tileSize * detail::tileSize) << "and little else";
    setPages(0, 1);
    EXPECT_TRUE(takeRegion().empty()) << "still the same page: nothing to show";
}

TEST_F(ScreenTest, DrawingMarksChangesOnlyOnTheVisiblePage) {
    takeRegion();
    drawLine(0, 10, 100, 20, white);
    EXPECT_TRUE(takeRegion().empty()) << "work page 1 is not shown";
    setPages(0, 0);
    takeRegion();
    drawLine(0, 10, 100, 20, white);
    drawPixel(5, 30, white);
    drawCircle(400, 300, 20, white, 0, 0, 6.283186f, false);
    drawText(600, 400, "Hi", white);
    const std::vector<Point> points = drawn();
    Region region = takeRegion();
    EXPECT_TRUE(wellFormed(region));
    for (const Point p : points)
        EXPECT_TRUE(covers(region, p.x, p.y)) << "drawn on the shown page: " << show({p});
    // The limit is 30720 pixels. Marking full-width rows would break it: the line covers 11 rows,
    // the pixel 1 and the ring about 41, and 53 rows of 640 are already 33920 pixels.
    EXPECT_LT(areaOf(region), 640 * 480 / 10) << "the drawing's tiles, not its rows";
    EXPECT_FALSE(covers(region, 400, 300)) << "the inside of the ring was not drawn on";
    clearScreen();
    region = takeRegion();
    for (const Point p : points)
        EXPECT_TRUE(covers(region, p.x, p.y)) << "cleared on the shown page: " << show({p});
    clearScreen();
    EXPECT_TRUE(takeRegion().empty()) << "a clear page clears nothing";
}

TEST_F(ScreenTest, UnlockMarksRowsWhenTheWorkPageIsShown) {
    takeRegion();
    lockScreen();
    unlockScreen(10, 20);
    EXPECT_TRUE(takeRegion().empty()) << "work page not visible: no marks";
    setPages(0, 0);
    takeRegion();
    struct Case {
        const char* name;
        int first, last;
        int wantFirst, wantLast;  // wantFirst > wantLast: nothing
    };
    // Rows are inclusive at both ends, and -1 with -1 stands for the whole page. Clamping needs
    // care when the run misses the page: 500 and 600 both clamp to 479, which would mark a row
    // nobody asked for, so such a run has to be dropped instead.
    const Case cases[] = {
        {"a run", 10, 20, 10, 20},         {"all", -1, -1, 0, 479},
        {"clamped", -5, 1000, 0, 479},     {"reversed", 30, 10, 0, -1},
        {"off the page", 500, 600, 0, -1},
    };
    for (const Case& c : cases) {
        lockScreen();
        unlockScreen(c.first, c.last);
        EXPECT_FALSE(memory::screenLocked()) << c.name;
        const Region region = takeRegion();
        EXPECT_TRUE(wellFormed(region)) << c.name;
        if (c.wantFirst > c.wantLast) {
            EXPECT_TRUE(region.empty()) << c.name;
            continue;
        }
        EXPECT_TRUE(coversAll(region, 0, c.wantFirst, 639, c.wantLast)) << c.name;
        // Changes are kept by tile, so a run may grow to the tile edges above and below it. For
        // rows 10 to 20 the limit is 640 * (11 + 2 * tileSize).
        EXPECT_LE(areaOf(region), 640 * (c.wantLast - c.wantFirst + 1 + 2 * detail::tileSize))
            << c.name << ": those rows and no more than a tile's around them";
    }
}

TEST_F(ScreenTest, FlipCopiesTheWorkPageAndMarksWhatChanged) {
    drawPixel(5, 5, white);
    takeRegion();
    // Without arguments the work page is copied onto the visible one. It is a copy, not a swap:
    // the page numbers stay and the work page keeps its picture, which is why the next frame below
    // begins with a clear.
    flipPages();
    EXPECT_EQ(at(0, 5, 5), white) << "the pixel reached the shown page";
    Region region = takeRegion();
    EXPECT_TRUE(covers(region, 5, 5)) << "the part that changed";
    EXPECT_LE(areaOf(region), detail::tileSize * detail::tileSize) << "and only that";

    clearScreen();
    drawPixel(100, 200, red);
    // After the clear, page 1 has nothing at (5, 5) but page 0 still shows the old pixel. Copying
    // only the parts drawn on the source would leave it there, so a flip has to cover the parts
    // drawn on either page.
    flipPages();
    EXPECT_EQ(at(0, 5, 5), backgroundColour) << "the old pixel is gone from the shown page";
    EXPECT_EQ(at(0, 100, 200), red);
    region = takeRegion();
    EXPECT_TRUE(covers(region, 5, 5) && covers(region, 100, 200))
        << "the parts of the old and the new picture";
    EXPECT_EQ(drawn(0).size(), 1u);

    flipPages(1, 1);
    EXPECT_TRUE(takeRegion().empty()) << "a page onto itself does nothing";
}

// Clearing and copying touch only what may differ from the background: a
// pixel set behind the facility's back, where nothing was drawn, stays.
TEST_F(ScreenTest, ClearAndFlipTouchOnlyWhatWasDrawn) {
    drawPixel(10, 10, white);
    // Page memory is handed out as const. The cast writes a pixel without any drawing call, so the
    // tracking does not learn of it. The 640 is the width of the screen in use and serves as the
    // row length.
    auto plant = [](int page, int x, int y) {
        const_cast<std::uint32_t*>(memory::pagePixels(page))[std::size_t(y) * 640 + x] = red;
    };
    plant(1, 300, 300);
    plant(0, 500, 100);
    flipPages();
    EXPECT_EQ(at(0, 10, 10), white) << "the drawn part is copied";
    EXPECT_EQ(at(0, 300, 300), backgroundColour) << "the rest is not";
    EXPECT_EQ(at(0, 500, 100), red) << "nor overwritten";
    clearScreen();
    EXPECT_EQ(at(1, 10, 10), backgroundColour) << "the drawn part is cleared";
    EXPECT_EQ(at(1, 300, 300), red) << "the rest is not";
}

// What a player does to reach a frame: frames that draw nothing, then one
// that draws. Skipped calls leave both pages as they are, on the page shown
// too; clearing still clears, so the frame drawn after is exactly the one a
// screen that never skipped draws.
TEST_F(ScreenTest, SkippedDrawingLeavesThePagesAndTheFrameAfterIsExact) {
    // One call of each drawing function the test covers, all on the page, so that a function that
    // ignores the switch gives itself away by a lit pixel.
    auto drawAll = [] {
        drawPixel(10, 10, white);
        drawLine(0, 100, 639, 120, red);
        drawCircle(320, 240, 50, white, 0.0f, 0.0f, 6.283186f, true);
        drawText(200, 20, "skipped", red);
        const float xy[] = {400, 400, 401, 402};
        drawPixelsWhere(xy, nullptr, 2, 2, white);
    };
    // The clear comes after the switch is set, since clearing must work even while drawing is
    // skipped. The switch is turned off again at the end, so no call of frame affects what follows
    // it.
    auto frame = [&](bool skip) {
        skipDrawing(skip);
        EXPECT_EQ(drawingOn(), !skip) << "a game can tell that nothing it draws is kept";
        clearScreen();
        drawAll();
        skipDrawing(false);
    };
    // Straight: both frames drawn.
    frame(false);
    // The second frame makes the reference a picture drawn over an earlier one that was cleared,
    // which is also the state of the page in the skipped run.
    frame(false);
    const std::vector<Point> straight = drawn(1);
    ASSERT_FALSE(straight.empty()) << "the frame draws";

    // A new screen starts both pages as background again, so nothing left from the straight run
    // can pass for a result of the skipped one.
    open(640, 480);
    drawPixel(600, 400, red);  // an earlier frame's pixel, which clearing must take away
    frame(true);
    EXPECT_TRUE(drawn(1).empty()) << "a skipped frame leaves its page cleared and undrawn";
    setPages(0, 0);
    skipDrawing(true);
    drawAll();
    skipDrawing(false);
    EXPECT_TRUE(drawn(0).empty()) << "nothing is drawn on the page shown either";
    // The reference was read from page 1, so the last frame has to be drawn there too.
    setPages(1, 0);
    frame(false);
    EXPECT_EQ(show(drawn(1)), show(straight)) << "the frame drawn after a skipped one is exact";
}

TEST_F(ScreenTest, TheRegionIsFewRectanglesThatHoldEveryChange) {
    struct Case {
        const char* name;
        void (*draw)();
        std::size_t mostRects;
        long mostArea;
    };
    // The limits suit tiles of 8 pixels. The block covers x 200 to 299 and y 100 to 179; widened
    // to tile edges that is 200 to 303 by 96 to 183, or 104 * 88. The text gets two rows of tiles,
    // 16 pixels high.
    const Case cases[] = {
        {"a filled block",
         [] {
             for (int y = 100; y < 180; ++y)
                 drawLine(200, float(y), 299, float(y), white);
         },
         1, 104 * 88},
        {"a line of text", [] { drawText(20, 33, "Main object's angle: 359", white); }, 2,
         200 * 16},
        {"a filled disc", [] { drawCircle(320, 240, 40, white, 0, 0, 6.283186f, true); }, 12,
         96 * 96},
        {"stars all over",
         [] {
             // A star is 3 by 3 pixels with its corner at (637, 477) at most, so the last one
             // possible ends at (639, 479), the corner of the page. The fixed seed scatters them
             // alike in every run.
             std::mt19937 rng(5);
             for (int i = 0; i < 300; ++i) {
                 const float x = float(rng() % 638), y = float(rng() % 478);
                 for (int d = 0; d < 3; ++d)
                     drawLine(x, y + d, x + 2, y + d, white);
             }
         },
         std::size_t(detail::maxChangedRects), 640 * 480 * 3 / 5},
    };
    for (const Case& c : cases) {
        setPages(0, 0);
        clearScreen();
        // The clear takes the previous row's picture off the shown page and marks those parts as
        // changed. The region therefore has to be emptied after it, or they would count against
        // this row's limits.
        takeRegion();
        c.draw();
        const std::vector<Point> points = drawn();
        const Region region = takeRegion();
        EXPECT_TRUE(wellFormed(region)) << c.name;
        EXPECT_LE(region.size(), c.mostRects) << c.name;
        EXPECT_LE(areaOf(region), c.mostArea) << c.name;
        // Misses are counted and checked once, since a check for each pixel could print thousands
        // of failures for one fault: the block alone has 8000 pixels.
        std::size_t missed = 0;
        for (const Point p : points)
            missed += !covers(region, p.x, p.y);
        EXPECT_EQ(missed, 0u) << c.name << ": every pixel drawn is in the region";
    }
}

// Pages in plain vectors next to the real ones, through a long random run
// of the operations, with a display that refreshes now and then: catches
// tracking that forgets a pixel. After every step each page is background
// outside the tiles it keeps as drawn on; at every refresh the display,
// given only the changed region, holds exactly the visible page. The
// shapes are taken into the model as drawn; their pixels are tested
// elsewhere.
TEST_F(ScreenTest, PagesAndTheDisplayMatchAPlainModelThroughRandomOperations) {
    // Large enough for more changed runs than the region may have.
    open(128, 96, 3);
    const int w = 128, h = 96;
    std::vector<std::vector<Colour>> model(3, std::vector<Colour>(w * h, backgroundColour));
    std::vector<Colour> display(w * h, 0);  // what the display was last given
    // These two have to agree with the page numbers in force after open. From then on only the
    // setPages step changes them, together with the real ones.
    int work = 1, visible = 0;
    std::mt19937 rng(7);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    // Gives half-pixel steps from -20 to 147.5: pick returns 0 to 335, 40 is taken off and the
    // rest halved. Shapes thus start on the page, between pixels and beyond its edges.
    auto coordinate = [&] { return float(pick(2 * (w + 40)) - 40) / 2.0f; };
    // Only the work page is copied into the model, so a shape that also changed another page is
    // still caught.
    auto drawnAsIs = [&] {
        const std::uint32_t* pixels = memory::pagePixels(work);
        model[work].assign(pixels, pixels + w * h);
    };
    // The display keeps its old pixels outside the rectangles, so a change missing from the region
    // stays visible as a difference. x1 and y1 belong to the rectangle, hence the <= in both
    // loops.
    auto refresh = [&](int step) {
        const Region region = takeRegion();
        ASSERT_TRUE(wellFormed(region)) << "after step " << step;
        const std::uint32_t* shown = memory::pagePixels(visible);
        for (const Rect& r : region)
            for (int y = r.y0; y <= r.y1; ++y)
                for (int x = r.x0; x <= r.x1; ++x)
                    display[y * w + x] = shown[y * w + x];
        ASSERT_TRUE(std::equal(display.begin(), display.end(), shown))
            << "the display misses a change of the visible page after step " << step;
    };
    // The first region after opening is the whole page, so this call replaces the zeros the
    // display starts with. Later calls rely on it holding a true picture.
    refresh(-1);
    for (int step = 0; step < 5000; ++step) {
        const Colour c = 0xFF000000u | rng();
        // Labels that share a body act as weights. Of 16 equal outcomes a pixel gets four, and
        // clear, flip and refresh two each. A refresh thus comes about every eighth step, and the
        // changes of several operations pile up before it.
        switch (pick(16)) {
            case 0:
            case 1:
            case 2:
            case 3: {
                // The range runs ten pixels past each edge, x from -10 to 137. The model does its
                // own bounds test, so a point off the page must change nothing on the real page.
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
                // The order in which the arguments are evaluated is left to the compiler, so one
                // seed may give different lines on different builds. The test does not mind, as
                // the model takes the pixels from the page.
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
            case 13:
            case 14:
                refresh(step);
                break;
            case 15:  // stars scattered over every other tile, like a chessboard
                for (int i = 0; i < 80; ++i) {
                    int x = pick(w);
                    const int y = pick(h);
                    // Moves stars from tiles with an odd column plus row to the tile beside them.
                    // With tiles of 8, (9, 3) is in column 1, row 0, and becomes (1, 3) in column
                    // 0. The changed tiles then never touch side by side and cannot join into long
                    // runs. The width is a multiple of two tiles, so x stays on the page.
                    if (((x >> detail::tileShift) + (y >> detail::tileShift)) & 1)
                        x ^= detail::tileSize;
                    drawPixel(float(x), float(y), c);
                    model[work][y * w + x] = c;
                }
                break;
        }
        for (int page = 0; page < 3; ++page) {
            const std::uint32_t* pixels = memory::pagePixels(page);
            ASSERT_TRUE(std::equal(model[page].begin(), model[page].end(), pixels))
                << "page " << page << " differs from the model after step " << step;
            // Clearing and flipping skip tiles that are not tracked, so each pixel in such a tile
            // must be background. The reverse is allowed: a tracked tile may hold nothing but
            // background.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_TRUE(tracked(page, x, y) || pixels[y * w + x] == backgroundColour)
                        << "page " << page << " holds a pixel it does not track at (" << x << ","
                        << y << ") after step " << step;
        }
    }
    // The last random steps may have come after the last refresh, so their changes are checked
    // here.
    refresh(5000);
}

TEST_F(ScreenTest, ASecondLockDoesNothingAndUnlockReleases) {
    lockScreen();
    // Locks are not counted: the single unlockScreen below has to release the screen after both
    // calls.
    lockScreen();
    EXPECT_TRUE(memory::screenLocked());
    drawPixel(1, 1, white);  // must not wait for the lock it holds
    setPages(0, 0);
    clearScreen();
    flipPages(1, 0);
    unlockScreen();
    EXPECT_FALSE(memory::screenLocked());
    // try_lock returns at once either way, so a lock still held fails the check instead of hanging
    // the test. Having taken the mutex, the test must give it back on the next line.
    EXPECT_TRUE(detail::screenMutex().try_lock()) << "the lock is free again";
    detail::screenMutex().unlock();
}

TEST_F(ScreenTest, ClosingWhileLockedFreesTheLock) {
    lockScreen();
    // No unlockScreen comes after this, so closing has to release the lock itself, or the next
    // thread to ask for it would wait for ever.
    closeScreen();
    EXPECT_FALSE(memory::screenLocked());
    EXPECT_TRUE(detail::screenMutex().try_lock()) << "closing gave the lock back";
    detail::screenMutex().unlock();
}

}  // namespace
}  // namespace facility::testing
