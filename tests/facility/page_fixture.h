// A screen in memory for each test, and ways to look at its pages.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "facility/facility.h"
#include "facility/memory.h"
#include "facility/testing.h"
#include "platform.h"
#include "screen_state.h"

namespace facility::testing {

inline constexpr Colour white = 0xFFFFFFFFu;
inline constexpr Colour red = 0xFFFF0000u;

struct Point {
    int x, y;
    bool operator==(const Point&) const = default;
    bool operator<(const Point& o) const { return y != o.y ? y < o.y : x < o.x; }
};

inline void PrintTo(const Point& p, std::ostream* os) {
    *os << "(" << p.x << "," << p.y << ")";
}

inline std::string show(const std::vector<Point>& points) {
    std::string s;
    for (const Point& p : points) {
        s.append(1, '(').append(std::to_string(p.x)).append(1, ',');
        s.append(std::to_string(p.y)).append(1, ')');
    }
    return s;
}

// What the display thread would take at its next refresh.
inline std::vector<detail::Rect> takeRegion() {
    std::lock_guard<std::mutex> hold(detail::screenMutex());
    static detail::ChangedRegion region;
    detail::takeChangedRegion(region);
    return {region.rects, region.rects + region.count};
}

inline bool covers(const std::vector<detail::Rect>& rects, int x, int y) {
    for (const detail::Rect& r : rects)
        if (x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1) return true;
    return false;
}

inline long areaOf(const std::vector<detail::Rect>& rects) {
    long n = 0;
    for (const detail::Rect& r : rects)
        n += long(r.x1 - r.x0 + 1) * (r.y1 - r.y0 + 1);
    return n;
}

// What the display thread relies on: at most maxChangedRects disjoint
// rectangles inside the page, in the order of their top rows.
inline ::testing::AssertionResult wellFormed(const std::vector<detail::Rect>& rects) {
    if (rects.size() > std::size_t(detail::maxChangedRects))
        return ::testing::AssertionFailure() << rects.size() << " rectangles";
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const detail::Rect& a = rects[i];
        if (a.x0 < 0 || a.y0 < 0 || a.x0 > a.x1 || a.y0 > a.y1 || a.x1 >= screenWidth() ||
            a.y1 >= screenHeight())
            return ::testing::AssertionFailure() << "rectangle " << i << " is not on the page";
        if (i > 0 && rects[i - 1].y0 > a.y0)
            return ::testing::AssertionFailure() << "rectangle " << i << " is out of order";
        for (std::size_t j = 0; j < i; ++j) {
            const detail::Rect& b = rects[j];
            if (a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1)
                return ::testing::AssertionFailure()
                       << "rectangles " << j << " and " << i << " meet";
        }
    }
    return ::testing::AssertionSuccess();
}

// Whether pixel (x, y) of `page` lies in a tile the page keeps as possibly
// not background.
inline bool tracked(int page, int x, int y) {
    return detail::screen.pages[page].tiles[detail::tileOf(x, y)] != 0;
}

// Opens width x height with two pages, drawing on page 1 while page 0 is
// shown unless a test chooses otherwise.
class PageTest : public ::testing::Test {
  protected:
    void SetUp() override { open(640, 480); }
    void TearDown() override { memory::reset(); }

    void open(int width, int height, int pages = 2) {
        memory::reset();
        ASSERT_EQ(openScreen(width, height, 32, pages, 0, 0), 0) << "the in-memory screen opens";
        setPages(1, 0);
    }

    static Colour at(int page, int x, int y) {
        return memory::pagePixels(page)[std::size_t(y) * screenWidth() + x];
    }
    static Colour at(int x, int y) { return at(memory::workPage(), x, y); }

    // Every pixel of `page` that is not the background, row by row.
    static std::vector<Point> drawn(int page) {
        std::vector<Point> points;
        const std::uint32_t* pixels = memory::pagePixels(page);
        for (int y = 0; y < screenHeight(); ++y)
            for (int x = 0; x < screenWidth(); ++x)
                if (pixels[std::size_t(y) * screenWidth() + x] != backgroundColour)
                    points.push_back({x, y});
        return points;
    }
    static std::vector<Point> drawn() { return drawn(memory::workPage()); }
};

}  // namespace facility::testing
