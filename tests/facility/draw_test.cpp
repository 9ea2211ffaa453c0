// Pixels, lines and circles: rounding, clipping, the shapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <numbers>
#include <random>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "facility/pixel_runs.h"
#include "page_fixture.h"

namespace facility::testing {
namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float whole = 6.283186f;
constexpr float pi = std::numbers::pi_v<float>;
__extension__ typedef __int128 Wide;

using DrawTest = PageTest;

struct PixelCase {
    const char* name;
    float x, y;
    bool drawn;
    int px, py;
};

TEST_F(DrawTest, PixelsRoundHalvesAwayFromZeroAndClip) {
    const PixelCase cases[] = {
        {"whole", 3, 4, true, 3, 4},
        {"half up", 0.5f, 1.5f, true, 1, 2},
        {"just below half", 2.4999998f, 0.49999997f, true, 2, 0},
        {"minus a half rounds off the page", -0.5f, 5, false, 0, 0},
        {"just above minus a half", -0.49999997f, 5, true, 0, 5},
        {"last column", 639.49994f, 0, true, 639, 0},
        {"past the last column", 639.5f, 0, false, 0, 0},
        {"past the last row", 0, 479.5f, false, 0, 0},
        {"far", 1e9f, -1e9f, false, 0, 0},
        {"infinite", inf, 3, false, 0, 0},
        {"NaN", nan, 3, false, 0, 0},
    };
    for (const PixelCase& c : cases) {
        clearScreen();
        drawPixel(c.x, c.y, white);
        const std::vector<Point> want =
            c.drawn ? std::vector<Point>{{c.px, c.py}} : std::vector<Point>{};
        EXPECT_EQ(drawn(), want) << c.name << ": got " << show(drawn());
    }
    EXPECT_TRUE(drawn(0).empty()) << "nothing reached the shown page";
}

// drawPixel has a short way (a page not shown, the pixel's tile marked
// already) and a long way (the tile still to mark, or the page shown): each
// must round and clip as the exact value rounded half away from zero.
TEST_F(DrawTest, PixelsTakeTheSamePlaceEveryWay) {
    open(64, 48);
    std::vector<float> values = {-inf, inf, nan, -1e9f, 1e9f, 3e9f, 8388607.5f, 8388608.0f};
    for (const int n : {-2, -1, 0, 1, 2, 46, 47, 48, 62, 63, 64}) {
        for (const float v : {n - 0.5f, float(n), n + 0.5f}) {
            values.push_back(std::nextafter(v, -inf));
            values.push_back(v);
            values.push_back(std::nextafter(v, inf));
        }
    }
    const auto whites = [](int page) {
        std::vector<Point> points;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                if (at(page, x, y) == white) points.push_back({x, y});
        return points;
    };
    for (const float v : values) {
        for (const auto& xy : {std::pair{v, 7.0f}, std::pair{11.0f, v}, std::pair{v, v}}) {
            const float x = xy.first, y = xy.second;
            const double rx = std::round(double(x)), ry = std::round(double(y));
            std::vector<Point> want;
            if (rx >= 0 && rx < 64 && ry >= 0 && ry < 48) want.push_back({int(rx), int(ry)});
            const auto where = [&] {
                std::ostringstream s;
                s << std::setprecision(9) << "(" << x << ", " << y << ")";
                return s.str();
            };
            setPages(1, 0);
            clearScreen();
            for (int row = 0; row < 48; ++row)
                drawLine(0, float(row), 63, float(row), red);
            drawPixel(x, y, white);
            EXPECT_EQ(whites(1), want) << where() << " in a tile marked already";
            clearScreen();
            drawPixel(x, y, white);
            EXPECT_EQ(whites(1), want) << where() << " on a cleared page";
            setPages(0, 0);
            clearScreen();
            drawPixel(x, y, white);
            EXPECT_EQ(whites(0), want) << where() << " on the page shown";
        }
    }
}

// drawPixelsWhere is the drawPixel loop in one call: the same pixels, the same
// tiles kept as drawn on, the same changes for the display.
TEST_F(DrawTest, DrawPixelsLeavesWhatTheDrawPixelLoopLeaves) {
    const float points[][2] = {
        {3, 4},
        {0, 0},
        {63, 47},
        {63.5f, 47},
        {-0.5f, 0},
        {-0.49999997f, 9},
        {62.49999f, 46.5f},
        {7, 7},
        {7.4f, 7.6f},
        {40, 20},
        {nan, 5},
        {5, nan},
        {inf, 5},
        {5, -inf},
        {1e9f, 5},
        {5, -1e9f},
        {3e38f, 3e38f},
        {16777217.0f, 2},
        {-1, -1},
        {64, 48},
        {33, 17},
        {8, 8},
        {15.5f, 15.5f},
        {31, 40},
        {62, 1},
    };
    const std::size_t count = sizeof points / sizeof points[0];
    struct State {
        std::vector<Colour> pixels;
        std::vector<std::uint8_t> tiles, changed;
    };
    const auto state = [] {
        const std::size_t tiles = detail::screen.tileCount();
        const std::uint32_t* pixels = memory::pagePixels(memory::workPage());
        const std::uint8_t* own = detail::screen.pages[memory::workPage()].tiles;
        return State{{pixels, pixels + 64 * 48},
                     {own, own + tiles},
                     {detail::screen.changed, detail::screen.changed + tiles}};
    };
    for (const bool shown : {false, true}) {
        const char* where = shown ? "on the page shown" : "on a page not shown";
        open(64, 48);
        setPages(shown ? 0 : 1, 0);
        drawPixel(20, 20, red);  // one tile marked before
        takeRegion();
        for (const auto& p : points)
            drawPixel(p[0], p[1], white);
        const State loop = state();
        open(64, 48);
        setPages(shown ? 0 : 1, 0);
        drawPixel(20, 20, red);
        takeRegion();
        drawPixelsWhere(&points[0][0], nullptr, count, 2, white);
        const State once = state();
        EXPECT_EQ(once.pixels, loop.pixels) << where << ": the same pixels";
        EXPECT_EQ(once.tiles, loop.tiles) << where << ": the same tiles drawn on";
        EXPECT_EQ(once.changed, loop.changed) << where << ": the same changes to show";
    }
}

TEST_F(DrawTest, PixelsReplaceWhateverWasThere) {
    drawPixel(7, 7, white);
    drawPixel(7, 7, 0x00123456u);
    EXPECT_EQ(at(7, 7), 0x00123456u) << "alpha 0 still replaces the pixel";
}

struct LineCase {
    const char* name;
    float x1, y1, x2, y2;
    std::vector<Point> want;
};

TEST_F(DrawTest, LinesDrawBothEndsOfTheRoundedEndpoints) {
    const LineCase cases[] = {
        {"halves round away from zero",
         1.5f,
         2.5f,
         5.5f,
         2.5f,
         {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}}},
        {"minus a half starts off the page", -0.5f, 0, 2, 0, {{0, 0}, {1, 0}, {2, 0}}},
        {"vertical", 2.49f, 7.5f, 2.49f, 9.5f, {{2, 8}, {2, 9}, {2, 10}}},
        {"one point", 3, 3, 3.2f, 2.9f, {{3, 3}}},
        {"diagonal", 0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {"shallow", 0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {"steep, right to left", 1, 0, 0, 3, {{1, 0}, {1, 1}, {0, 2}, {0, 3}}},
    };
    for (const LineCase& c : cases) {
        clearScreen();
        drawLine(c.x1, c.y1, c.x2, c.y2, white);
        EXPECT_EQ(drawn(), c.want) << c.name << ": got " << show(drawn());
    }
}

std::vector<Point> lineOn(int width, int height, float x1, float y1, float x2, float y2,
                          float shift, int windowW, int windowH) {
    memory::reset();
    EXPECT_EQ(openScreen(width, height, 32, 1, 0, 0), 0);
    drawLine(x1 + shift, y1 + shift, x2 + shift, y2 + shift, white);
    std::vector<Point> points;
    const std::uint32_t* pixels = memory::pagePixels(0);
    const int s = int(shift);
    for (int y = 0; y < windowH; ++y)
        for (int x = 0; x < windowW; ++x)
            if (pixels[std::size_t(y + s) * width + x + s] != backgroundColour)
                points.push_back({x, y});
    return points;
}

// The clipped walk must give the very pixels of the unclipped one: the
// same line drawn whole on a big page, shifted, is the reference. (No
// exact halves here: rounding them away from zero does not shift along.)
TEST_F(DrawTest, ClippedLinesKeepThePixelsOfTheWholeLine) {
    struct Ends {
        const char* name;
        float x1, y1, x2, y2;
    };
    std::vector<Ends> lines = {
        {"across the left edge", -300, 100.5f, 200, 50},
        {"across the right edge", 600, 10, 900.5f, 400},
        {"across the top", 100, -250, 170, 300},
        {"across the bottom", 500, 300, 420, 900},
        {"corner to corner, beyond both", -100, -75, 740, 555},
        {"steep through two edges", 330, -600, 300, 1100},
        {"along the last row", -50, 479, 700, 479},
        {"just outside the page", -40, -1, 700, -1},
        {"a column through both edges", 100, -30, 100, 600},
        {"a row off the left end", -90, 200, 3, 200},
        {"a column up from below", 639, 700, 639, 470},
    };
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> ux(-2600, 5160), uy(-2600, 4520);
    auto quarter = [&](std::uniform_int_distribution<int>& u) {
        const int q = u(rng);
        return ((q % 4 + 4) % 4 == 2 ? q + 1 : q) / 4.0f;
    };
    for (int i = 0; i < 40; ++i)
        lines.push_back({"random", quarter(ux), quarter(uy), quarter(ux), quarter(uy)});
    // Short lines over the page's edges and corners: one end on, one off.
    std::uniform_int_distribution<int> near(-12, 12), corner(0, 3);
    for (int i = 0; i < 60; ++i) {
        const float cx = corner(rng) % 2 ? 639.0f : 0.0f, cy = corner(rng) / 2 ? 479.0f : 0.0f;
        const float ex = i % 3 == 0 ? 320.0f : cx, ey = i % 3 == 1 ? 240.0f : cy;
        lines.push_back(
            {"over an edge", ex + near(rng), ey + near(rng), ex + near(rng), ey + near(rng)});
    }
    for (const Ends& l : lines) {
        const auto want = lineOn(2000, 2000, l.x1, l.y1, l.x2, l.y2, 700, 640, 480);
        const auto got = lineOn(640, 480, l.x1, l.y1, l.x2, l.y2, 0, 640, 480);
        EXPECT_EQ(got, want) << l.name << " (" << l.x1 << "," << l.y1 << ")-(" << l.x2 << ","
                             << l.y2 << ")";
    }
}

TEST_F(DrawTest, ALineIsTheSameBothWays) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-100, 700);
    for (int i = 0; i < 50; ++i) {
        const float x1 = std::round(u(rng)), y1 = std::round(u(rng));
        const float x2 = std::round(u(rng)), y2 = std::round(u(rng));
        clearScreen();
        drawLine(x1, y1, x2, y2, white);
        const auto forward = drawn();
        clearScreen();
        drawLine(x2, y2, x1, y1, white);
        EXPECT_EQ(drawn(), forward) << "(" << x1 << "," << y1 << ")-(" << x2 << "," << y2 << ")";
    }
}

// Far ends: one pixel per step of the major axis across the whole page,
// each within half a pixel of the true line.
TEST_F(DrawTest, FarLinesStayOnTheTrueLine) {
    struct Far {
        const char* name;
        double slope;  // minor over major
        bool xMajor;
        float reach;
        bool bothFar;  // else the first end is just off the page
    };
    const Far cases[] = {
        {"shallow, both ends 1e9 away", 0.37, true, 1e9f, true},
        {"steep, both ends 1e9 away", -0.61, false, 1e9f, true},
        {"shallow, both ends 1e16 away", 0.11, true, 1e16f, true},
        {"shallow, one end 1e18 away", -0.2, true, 1e18f, false},
        {"steep, one end 1e30 away", 0.05, false, 1e30f, false},
    };
    for (const Far& c : cases) {
        clearScreen();
        const double cu = c.xMajor ? 320 : 240, cv = c.xMajor ? 240 : 320;
        const float u1 = c.bothFar ? float(cu - c.reach) : -5.0f, u2 = float(cu + c.reach);
        const float v1 = float(cv + c.slope * (u1 - cu)), v2 = float(cv + c.slope * (u2 - cu));
        if (c.xMajor)
            drawLine(u1, v1, u2, v2, white);
        else
            drawLine(v1, u1, v2, u2, white);
        // The walk is on the rounded ends; within half a pixel of that line,
        // in exact integers: 2 |(v - v1) du - (u - u1) dv| <= |du|.
        const Wide a1 = Wide(std::round(double(u1))), b1 = Wide(std::round(double(v1)));
        const Wide du = Wide(std::round(double(u2))) - a1;
        const Wide dv = Wide(std::round(double(v2))) - b1;
        // Ends beyond 2^56 are cut down in double precision first.
        const Wide slack = c.reach > 7.2e16f ? du / 1000000 : 0;
        const int majorSize = c.xMajor ? 640 : 480;
        std::vector<int> count(majorSize, 0);
        for (const Point& p : drawn()) {
            const int u = c.xMajor ? p.x : p.y, v = c.xMajor ? p.y : p.x;
            ++count[u];
            Wide off = 2 * ((v - b1) * du - (u - a1) * dv);
            if (off < 0) off = -off;
            EXPECT_LE(off, du + slack) << c.name << ": pixel (" << p.x << "," << p.y
                                       << ") is more than half a pixel off the line";
        }
        EXPECT_EQ(std::count(count.begin(), count.end(), 1), majorSize)
            << c.name << ": one pixel on every row or column it crosses";
    }
}

TEST_F(DrawTest, InfiniteAndNaNEnds) {
    auto row = [](int y, int from, int to) {
        std::vector<Point> p;
        for (int x = from; x <= to; ++x)
            p.push_back({x, y});
        return p;
    };
    const LineCase cases[] = {
        {"infinite both ways along a row", -inf, 100, inf, 100, row(100, 0, 639)},
        {"from minus infinity to a point", -inf, 5, 300, 5, row(5, 0, 300)},
        {"infinite, parallel, off the page", -inf, -3, inf, -3, {}},
        {"both ends at the same infinity", inf, 10, inf, 20, {}},
        {"NaN start", nan, 0, 10, 10, {}},
        {"NaN end", 0, 0, 10, nan, {}},
        {"finite but huge, off the page", -3e38f, -1e38f, 3e38f, -1e38f, {}},
        {"finite but huge, along a row", -3e38f, 7, 3e38f, 7, row(7, 0, 639)},
    };
    for (const LineCase& c : cases) {
        clearScreen();
        drawLine(c.x1, c.y1, c.x2, c.y2, white);
        EXPECT_EQ(drawn(), c.want) << c.name << ": got " << drawn().size() << " pixels";
    }
    clearScreen();
    drawLine(320, -inf, 320, inf, white);
    EXPECT_EQ(drawn().size(), 480u) << "infinite column: every row once";
    EXPECT_EQ(drawn().front(), (Point{320, 0}));
    clearScreen();
    drawLine(-inf, -inf, inf, inf, white);
    const auto diagonal = drawn();
    ASSERT_EQ(diagonal.size(), 480u) << "the infinite diagonal through the origin";
    EXPECT_EQ(diagonal.back(), (Point{479, 479}));
}

TEST_F(DrawTest, ClippedDrawingStaysOnItsPage) {
    setPages(0, 1);
    drawLine(-1e9f, 479, 1e9f, 479, white);
    drawLine(639, -1e9f, 639, 1e9f, white);
    drawCircle(639, 479, 1e6f, white, 0, 0, whole, false);
    drawText(636, 476, "WWWW", white);
    EXPECT_TRUE(drawn(1).empty()) << "page 1 follows page 0 in memory and must stay clean";
}

// ---- circles

std::set<Point> pointSet(const std::vector<Point>& v) {
    return {v.begin(), v.end()};
}

class CircleTest : public PageTest {
  protected:
    std::set<Point> circle(float r, float aspect, float start, float end, bool filled,
                           float cx = 320, float cy = 240) {
        clearScreen();
        drawCircle(cx, cy, r, white, aspect, start, end, filled);
        return pointSet(drawn());
    }
};

TEST_F(CircleTest, AFilledDiscReachesItsRadiusAndNoFurther) {
    const auto disc = circle(40, 0, 0, whole, true);
    for (const Point p : {Point{360, 240}, Point{280, 240}, Point{320, 200}, Point{320, 280},
                          Point{320, 240}, Point{348, 268}})
        EXPECT_TRUE(disc.count(p)) << "(" << p.x << "," << p.y << ") is inside radius 40";
    for (const Point p : {Point{361, 240}, Point{320, 199}, Point{350, 270}})
        EXPECT_FALSE(disc.count(p)) << "(" << p.x << "," << p.y << ") is outside radius 40";
    for (const Point p : disc) {
        EXPECT_TRUE(disc.count({640 - p.x, p.y}) && disc.count({p.x, 480 - p.y}))
            << "symmetric about the centre's row and column at (" << p.x << "," << p.y << ")";
        const double d = std::hypot(p.x - 320.0, p.y - 240.0);
        EXPECT_LE(d, 40.5) << "(" << p.x << "," << p.y << ") too far out";
    }
    for (int y = 200; y <= 280; ++y) {
        int n = 0;
        for (const Point p : disc)
            n += p.y == y;
        const int first = std::min_element(disc.begin(), disc.end(), [y](Point a, Point b) {
                              return (a.y == y ? a.x : 9999) < (b.y == y ? b.x : 9999);
                          })->x;
        EXPECT_EQ(n, 2 * (320 - first) + 1) << "row " << y << " is one solid run";
    }
}

TEST_F(CircleTest, TheRingIsTheDiscsOneConnectedEdge) {
    for (const float r : {0.0f, 1.0f, 3.0f, 17.5f, 40.0f, 200.0f}) {
        const auto disc = circle(r, 0, 0, whole, true);
        const auto ring = circle(r, 0, 0, whole, false);
        std::set<Point> edge;
        for (const Point p : disc)
            if (!disc.count({p.x - 1, p.y}) || !disc.count({p.x + 1, p.y}) ||
                !disc.count({p.x, p.y - 1}) || !disc.count({p.x, p.y + 1}))
                edge.insert(p);
        EXPECT_EQ(ring, edge) << "radius " << r << ": the ring is the disc's edge pixels";
        // 8-connected: every ring pixel is reached from the first one.
        std::set<Point> seen{*ring.begin()};
        std::vector<Point> todo{*ring.begin()};
        while (!todo.empty()) {
            const Point p = todo.back();
            todo.pop_back();
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (ring.count({p.x + dx, p.y + dy}) &&
                        seen.insert({p.x + dx, p.y + dy}).second)
                        todo.push_back({p.x + dx, p.y + dy});
        }
        EXPECT_EQ(seen.size(), ring.size()) << "radius " << r << ": the ring is 8-connected";
    }
    EXPECT_EQ(circle(0, 0, 0, whole, false), (std::set<Point>{{320, 240}})) << "radius 0";
}

struct AspectCase {
    const char* name;
    int width, height;
    float aspect;
    int rx, ry;
};

TEST_F(CircleTest, AspectIsTheYRadiusOverTheX) {
    const AspectCase cases[] = {
        {"screen's own at 640x480 is round", 640, 480, 0, 40, 40},
        {"screen's own at 800x600 is round", 800, 600, 0, 40, 40},
        {"screen's own at 640x400 is flat", 640, 400, 0, 40, 33},
        {"half: x radius is the radius", 640, 480, 0.5f, 40, 20},
        {"two: y radius is the radius", 640, 480, 2, 20, 40},
        {"one", 640, 480, 1, 40, 40},
    };
    for (const AspectCase& c : cases) {
        open(c.width, c.height);
        const float cx = 200, cy = 150;
        const auto disc = circle(40, c.aspect, 0, whole, true, cx, cy);
        EXPECT_TRUE(disc.count({200 + c.rx, 150}) && !disc.count({201 + c.rx, 150}))
            << c.name << ": x radius " << c.rx;
        EXPECT_TRUE(disc.count({200, 150 - c.ry}) && !disc.count({200, 149 - c.ry}))
            << c.name << ": y radius " << c.ry;
    }
}

TEST_F(CircleTest, ArcsRunAnticlockwiseOnScreenFromTheRight) {
    const auto disc = circle(40, 0, 0, whole, true);
    const auto outline = circle(40, 0, 0, whole, false);
    struct ArcCase {
        const char* name;
        float start, end;
        Point mustHave;
    };
    const ArcCase cases[] = {
        {"first quarter is up and right", 0, pi / 2, {340, 220}},
        {"second half is the bottom", pi, 2 * pi, {320, 270}},
        {"from down round to up is the right half", 3 * pi / 2, pi / 2, {350, 240}},
        {"a negative start", -pi / 4, pi / 4, {355, 240}},
        {"three quarters, all but the first", pi / 2, 2 * pi, {300, 260}},
        {"a thin slice", 1.0f, 1.1f, {331, 222}},
    };
    for (const ArcCase& c : cases) {
        const double span = std::fmod(double(c.end) - c.start + 4 * pi, 2 * std::numbers::pi);
        // How far round from the start, anticlockwise on screen, a pixel lies.
        auto turn = [&](Point p) {
            const double a = std::atan2(240.0 - p.y, p.x - 320.0) - c.start;
            return std::fmod(a + 8 * std::numbers::pi, 2 * std::numbers::pi);
        };
        for (const bool filled : {true, false}) {
            const auto arc = circle(40, 0, c.start, c.end, filled);
            const char* kind = filled ? " filled" : " ring";
            for (const Point p : filled ? disc : outline) {
                if (p == Point{320, 240}) continue;
                const double t = turn(p);
                const bool clearlyIn = t > 0.03 && t < span - 0.03;
                const bool clearlyOut = t > span + 0.03 && t < 2 * std::numbers::pi - 0.03;
                if (clearlyIn) {
                    EXPECT_TRUE(arc.count(p))
                        << c.name << kind << ": (" << p.x << "," << p.y << ") is inside the arc";
                }
                if (clearlyOut) {
                    EXPECT_FALSE(arc.count(p))
                        << c.name << kind << ": (" << p.x << "," << p.y << ") is outside the arc";
                }
            }
            for (const Point p : arc)
                EXPECT_TRUE((filled ? disc : outline).count(p))
                    << c.name << kind << ": (" << p.x << "," << p.y << ") is off the shape";
        }
        EXPECT_TRUE(circle(40, 0, c.start, c.end, true).count(c.mustHave)) << c.name;
        EXPECT_TRUE(circle(40, 0, c.start, c.end, true).count({320, 240}))
            << c.name << ": a filled sector has its centre";
    }
}

TEST_F(CircleTest, AWholeTurnIsTheWholeCircle) {
    const auto full = circle(30, 0, 0, whole, false);
    struct Turn {
        const char* name;
        float start, end;
    };
    const Turn cases[] = {{"0 to 6.283186", 0, whole},
                          {"a little short of 2 pi", 0, 6.28318f},
                          {"more than a turn", 0, 7},
                          {"a turn from elsewhere", -1, 5.3f},
                          {"a turn backwards", whole, 0}};
    for (const Turn& c : cases)
        EXPECT_EQ(circle(30, 0, c.start, c.end, false), full) << c.name;
}

// Far centres and huge radii keep the rule: a pixel is inside when its
// centre is within the radius plus half a pixel. Around (1e19, 240) with
// radius 1e19 the circle's left edge runs through x = -0.5, so column 0 is
// inside and its left neighbour is not.
TEST_F(CircleTest, HugeRadiiAndCentresFollowTheRule) {
    struct Case {
        const char* name;
        float cx, cy, r;
        bool filled;
        std::size_t count;
        Point mustHave;  // or {-1, -1}
    };
    constexpr std::size_t page = 640 * 480;
    const Case cases[] = {
        {"a huge disc covers the page", 320, 240, 1e30f, true, page, {0, 0}},
        {"its ring is far outside", 320, 240, 1e30f, false, 0, {-1, -1}},
        {"an infinite disc", 320, 240, inf, true, page, {639, 479}},
        {"centre and radius 1e19", 1e19f, 240, 1e19f, true, page, {0, 0}},
        {"centre and radius 1e18", 1e18f, 240, 1e18f, true, page, {0, 479}},
        {"the ring of radius 1e19 is the left column", 1e19f, 240, 1e19f, false, 480, {0, 0}},
        {"a little smaller, it misses the page", 1e19f, 240, 0.99e19f, true, 0, {-1, -1}},
        {"from the left it reaches column 0", -1e19f, 240, 1e19f, true, 480, {0, 479}},
        {"from above it reaches row 0", 320, -1e19f, 1e19f, true, 640, {639, 0}},
        {"from below it covers the page", 320, 1e19f, 1e19f, true, page, {639, 0}},
        {"far away", 1e9f, 240, 40, true, 0, {-1, -1}},
    };
    for (const Case& c : cases) {
        const auto got = circle(c.r, 1, 0, whole, c.filled, c.cx, c.cy);
        EXPECT_EQ(got.size(), c.count) << c.name;
        if (c.mustHave.x >= 0) {
            EXPECT_TRUE(got.count(c.mustHave)) << c.name;
        }
    }
    // Centre 1e9 to the left; the nearest float radius to 1e9 + 100 reaches x = 128.
    const auto edge = circle(1e9f + 100, 0, 0, whole, true, -1e9f, 240);
    EXPECT_TRUE(edge.count({128, 240}) && !edge.count({129, 240})) << "the far disc's right edge";
    EXPECT_TRUE(edge.count({128, 0})) << "nearly straight over the page's height";
}

TEST_F(CircleTest, NothingForNaNOrNegativeValues) {
    struct Bad {
        const char* name;
        float cx, cy, r, aspect, start, end;
    };
    const Bad cases[] = {
        {"NaN centre", nan, 240, 40, 0, 0, whole},
        {"NaN radius", 320, 240, nan, 0, 0, whole},
        {"NaN aspect", 320, 240, 40, nan, 0, whole},
        {"NaN arc", 320, 240, 40, 0, nan, whole},
        {"infinite arc", 320, 240, 40, 0, 0, inf},
        {"negative radius", 320, 240, -40, 0, 0, whole},
        {"negative aspect", 320, 240, 40, -1, 0, whole},
        {"infinite centre", inf, 240, inf, 0, 0, whole},
    };
    for (const Bad& c : cases) {
        clearScreen();
        drawCircle(c.cx, c.cy, c.r, white, c.aspect, c.start, c.end, true);
        EXPECT_TRUE(drawn().empty()) << c.name;
    }
}

}  // namespace
}  // namespace facility::testing
