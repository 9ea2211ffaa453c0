// A screen in memory for each test, and ways to look at its pages.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "facility/facility.h"
#include "facility/memory.h"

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
