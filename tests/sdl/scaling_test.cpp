// The surface presenter's scaling and merging, without a display: each view
// pixel shows the source pixel under its centre, a rectangle's blocks write
// nothing outside them, and merged updates cover every change.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "sdl/backend.h"
#include "sdl/scaling.h"

namespace {

using facility::detail::Rect;
using facility::sdl::Axis;

struct ScaleCase {
    const char* name;
    int width, height;  // the picture
    int viewWidth, viewHeight;
};

// The sizes cover a plain copy, whole and fractional enlargement, and a shrink where some source
// pixels are not shown at all. In OnePointSix, 640 goes to 1024, so source pixels take one or two
// view columns by turns.
const ScaleCase scaleCases[] = {
    {"Same", 640, 480, 640, 480},
    {"OnePointSix", 640, 480, 1024, 768},
    {"Twice", 640, 480, 1280, 960},
    {"TwoAndAQuarter", 640, 480, 1440, 1080},
    {"FourAndAHalf", 640, 480, 2880, 2160},
    {"Shrunk", 640, 480, 300, 200},
    {"OddSizes", 7, 5, 23, 17},
    {"TwentyFold", 3, 3, 61, 61},
    {"WideOnly", 640, 400, 1024, 640},
};

void PrintTo(const ScaleCase& c, std::ostream* out) {
    *out << c.name;
}

class ScalingTest : public testing::TestWithParam<ScaleCase> {};

TEST_P(ScalingTest, BlocksShowTheSourcePixelUnderTheirCentreAndNothingElse) {
    const ScaleCase& c = GetParam();
    // The fixed seed repeats the same numbers on every run, so a failure can be reproduced.
    std::mt19937 random(7);
    std::vector<std::uint32_t> picture(std::size_t(c.width) * c.height);
    for (auto& p : picture)
        p = random() | 1u;  // never the untouched marker 0
    Axis columns, rows;
    columns.fit(c.width, c.viewWidth);
    rows.fit(c.height, c.viewHeight);
    // The view sits inside a wider surface, so that a spill past it shows.
    const int margin = 3, pitchPixels = c.viewWidth + 2 * margin;
    for (int round = 0; round < 20; ++round) {
        // A fresh surface of zeros each round, so that pixels left by an earlier rectangle cannot
        // pass for ones written now.
        std::vector<std::uint32_t> surface(std::size_t(pitchPixels) * (c.viewHeight + 2 * margin));
        std::uniform_int_distribution<int> px(0, c.width - 1), py(0, c.height - 1);
        int x0 = px(random), x1 = px(random), y0 = py(random), y1 = py(random);
        // Random corners seldom span the whole picture, so the first round forces it, and with it
        // all four edges of the view.
        if (round == 0) x0 = 0, y0 = 0, x1 = c.width - 1, y1 = c.height - 1;
        // Both corners are inclusive, so equal picks still give a rectangle of one pixel, and min
        // and max put them in order.
        const Rect r{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
        // Points at the view's top left pixel, three rows and three columns into the surface,
        // which is why the loops below may index from -3 without leaving the buffer.
        std::uint32_t* origin = surface.data() + std::size_t(margin) * pitchPixels + margin;
        // The picture's stride is given in pixels but the surface's pitch in bytes, hence the
        // factor of 4.
        const Rect wrote = facility::sdl::scaleRect(picture.data(), c.width, columns, rows, r,
                                                    origin, pitchPixels * 4);
        for (int y = -margin; y < c.viewHeight + margin; ++y) {
            for (int x = -margin; x < c.viewWidth + margin; ++x) {
                const std::uint32_t got = origin[std::ptrdiff_t(y) * pitchPixels + x];
                std::uint32_t want = 0;
                if (x >= 0 && y >= 0 && x < c.viewWidth && y < c.viewHeight) {
                    // The centre of view pixel x is x + 1/2; doubling both sides keeps the sum in
                    // whole numbers. From 640 to 1024, x = 1 gives 1920 / 2048 = 0 and x = 2 gives
                    // 3200 / 2048 = 1.
                    const int sx = int((2L * x + 1) * c.width / (2L * c.viewWidth));
                    const int sy = int((2L * y + 1) * c.height / (2L * c.viewHeight));
                    if (sx >= r.x0 && sx <= r.x1 && sy >= r.y0 && sy <= r.y1) {
                        want = picture[std::size_t(sy) * c.width + sx];
                        // The reported rectangle must hold every pixel that was due, or part of a
                        // change would not be presented. It may be larger, as nothing here asks
                        // for a tight fit.
                        ASSERT_TRUE(x >= wrote.x0 && x <= wrote.x1 && y >= wrote.y0 &&
                                    y <= wrote.y1)
                            << "view pixel (" << x << ", " << y
                            << ") was written outside the rectangle reported";
                    }
                }
                // Stops at the first wrong pixel, since a fault in scaling could otherwise print
                // millions of lines.
                ASSERT_EQ(got, want) << "view pixel (" << x << ", " << y << ") for source rect ("
                                     << r.x0 << ", " << r.y0 << ")-(" << r.x1 << ", " << r.y1 << ")"
                                     << (want == 0 ? ": written though outside" : "");
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Views, ScalingTest, testing::ValuesIn(scaleCases),
                         [](const testing::TestParamInfo<ScaleCase>& info) {
                             return std::string(info.param.name);
                         });

// The edges are inclusive, so a rectangle covers itself.
bool covers(const Rect& outer, const Rect& inner) {
    return outer.x0 <= inner.x0 && outer.y0 <= inner.y0 && outer.x1 >= inner.x1 &&
           outer.y1 >= inner.y1;
}

TEST(MergeRectsTest, FewUpdatesCoverEveryChange) {
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        // Scattered small changes as a frame of stars and craft leaves them.
        Rect rects[facility::detail::maxChangedRects];
        // Between 1 and maxChangedRects, so the array may be full but an empty list is not tried.
        const int count = 1 + int(random() % facility::detail::maxChangedRects);
        for (int i = 0; i < count; ++i) {
            // The furthest corner is 629 + 9 = 638 across and 469 + 9 = 478 down, which keeps the
            // changes inside a page of 640 by 480.
            const int x = int(random() % 630), y = int(random() % 470);
            rects[i] = {x, y, x + int(random() % 10), y + int(random() % 10)};
        }
        // mergeRects works in place and overwrites its input, so the originals are kept aside for
        // the check below.
        Rect merged[facility::detail::maxChangedRects];
        std::copy(rects, rects + count, merged);
        const int n = facility::sdl::mergeRects(merged, count, 8, 256);
        ASSERT_GE(n, 1) << "round " << round;
        ASSERT_LE(n, 8) << "round " << round << ": more updates than asked for";
        // Each change must lie wholly within a single merged rectangle; being covered by several
        // in parts does not count.
        for (int i = 0; i < count; ++i) {
            bool covered = false;
            for (int j = 0; j < n; ++j)
                covered = covered || covers(merged[j], rects[i]);
            ASSERT_TRUE(covered) << "round " << round << ": change " << i << " left out";
        }
    }
}

TEST(MergeRectsTest, FarApartChangesStayApart) {
    // One rectangle round both would hold 610 * 410 = 250100 pixels for 200 that changed.
    Rect rects[] = {{0, 0, 9, 9}, {600, 400, 609, 409}};
    EXPECT_EQ(facility::sdl::mergeRects(rects, 2, 8, 256), 2)
        << "two small corners should not become one update of the whole page";
}

// How many pixels that differ between `page` and `before` lie in none of
// the rectangles.
long changedOutside(const std::vector<std::uint32_t>& page,
                    const std::vector<std::uint32_t>& before, int width, const Rect* rects,
                    int count) {
    long outside = 0;
    for (std::size_t at = 0; at < page.size(); ++at) {
        if (page[at] == before[at]) continue;
        // Turns the position back into a column and a row: with a width of 640, position 641 is
        // (1, 1).
        const int x = int(at % width), y = int(at / width);
        bool covered = false;
        // Ends at the first rectangle that holds the pixel, which is passed to covers as a
        // rectangle of one pixel.
        for (int i = 0; i < count && !covered; ++i)
            covered = covers(rects[i], {x, y, x, y});
        outside += !covered;
    }
    return outside;
}

// What the display thread takes from the page: every pixel that differs
// from the window's copy, inside a rectangle it reports, and little else.
TEST(CopyDifferencesTest, TakesEveryChangedPixelAndLittleElse) {
    constexpr int width = 640, height = 480;
    std::mt19937 random(5);
    std::vector<std::uint32_t> page(std::size_t(width) * height, 0xFF000000u);
    std::vector<std::uint32_t> copy = page;
    Rect found[1024];
    const Rect whole{0, 0, width - 1, height - 1};
    // Page and copy start equal, so this shows that pixels which did not change yield no
    // rectangle.
    EXPECT_EQ(
        facility::sdl::copyDifferences(page.data(), width, whole, copy.data(), found, 0, 1024), 0)
        << "a page like the copy has nothing to take";
    for (int round = 0; round < 50; ++round) {
        // The page carries over from round to round and the copy catches up with it, so this
        // snapshot equals the copy before the call. It is needed because copyDifferences then
        // updates the copy.
        std::vector<std::uint32_t> before = page;
        for (int i = 0; i < 80; ++i)  // stars
            page[random() % page.size()] = 0xFFFFFFFFu;
        // A moving craft: an outline, then the same one a pixel on.
        const int cx = 20 + int(random() % 580), cy = 20 + int(random() % 420);
        // The magenta pixels run down a diagonal with a black one under each. The next magenta
        // lands one column to the right of that black one, so neither overwrites the other. Black
        // on an already black page is no change.
        for (int d = 0; d < 12; ++d) {
            page[std::size_t(cy + d) * width + cx + d] = 0xFFFF00FFu;
            page[std::size_t(cy + d + 1) * width + cx + d] = 0xFF000000u;
        }
        const int count =
            facility::sdl::copyDifferences(page.data(), width, whole, copy.data(), found, 0, 1024);
        ASSERT_TRUE(copy == page) << "round " << round << ": the copy should now equal the page";
        // Adds up the area of the rectangles, counting overlaps twice. The limit below is 320 +
        // 576 = 896 pixels of the page's 307200, so reporting the whole page would fail.
        long area = 0;
        for (int i = 0; i < count; ++i) {
            const Rect& r = found[i];
            area += long(r.x1 - r.x0 + 1) * (r.y1 - r.y0 + 1);
            // The reverse of the check for missed pixels: a rectangle in which page and snapshot
            // agree throughout would be wasted work.
            bool changed = false;
            for (int y = r.y0; y <= r.y1 && !changed; ++y)
                for (int x = r.x0; x <= r.x1 && !changed; ++x)
                    changed =
                        page[std::size_t(y) * width + x] != before[std::size_t(y) * width + x];
            EXPECT_TRUE(changed) << "round " << round << ": rect " << i << " holds no change";
        }
        EXPECT_EQ(changedOutside(page, before, width, found, count), 0)
            << "round " << round << ": changed pixels outside every rectangle";
        // A star is taken as its own pixel, or a few when two are near; the
        // craft as a rectangle about it.
        EXPECT_LE(area, 80L * 4 + 24 * 24) << "round " << round << ": far more taken than changed";
    }
}

// A page that changed all over fills the room for rectangles: they are
// folded, and still hold every change.
TEST(CopyDifferencesTest, APageChangedAllOverStillComesOutWhole) {
    constexpr int width = 640, height = 480;
    std::mt19937 random(9);
    std::vector<std::uint32_t> page(std::size_t(width) * height, 0xFF000000u);
    std::vector<std::uint32_t> copy = page;
    // Steps of 1 to 40 pixels touch at least 7680 places, far more than the 256 rectangles there
    // is room for.
    for (std::size_t i = 0; i < page.size(); i += 1 + random() % 40)
        page[i] = 0xFF000000u | (random() & 0xFFFFFFu);
    // Taken from the copy, since the page has already been changed, and before the call below,
    // which brings the copy up to date.
    const std::vector<std::uint32_t> before = copy;
    Rect found[256];
    const int count = facility::sdl::copyDifferences(
        page.data(), width, {0, 0, width - 1, height - 1}, copy.data(), found, 0, 256);
    ASSERT_TRUE(copy == page) << "the copy should now equal the page";
    ASSERT_GE(count, 1);
    ASSERT_LE(count, 256) << "more rectangles than there is room for";
    EXPECT_EQ(changedOutside(page, before, width, found, count), 0)
        << "changed pixels outside every rectangle";
}

}  // namespace
