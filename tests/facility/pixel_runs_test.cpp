// drawPixelsWhere against the drawPixel calls it stands for: the same pixels and
// the same changed-part tracking, for every version, at the page's edges and
// on the page shown.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "facility/facility.h"
#include "facility/memory.h"
#include "facility/pixel_runs.h"
#include "pixel_run_versions.h"
#include "platform.h"
#include "screen_state.h"

namespace facility {
namespace {

constexpr Colour white = 0x00FFFFFFu;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// What a run of pixels may change: every page, and what the core keeps to
// know which parts of them changed.
struct After {
    std::vector<std::uint32_t> pixels;
    std::vector<std::uint8_t> tiles;  // every page's, then the changed ones of the page shown
    detail::ChangedRegion region;
};

After snapshot() {
    After a{};
    const int pagePixels = screenWidth() * screenHeight();
    for (int p = 0; p < detail::screen.pageCount; ++p) {
        const std::uint32_t* pixels = memory::pagePixels(p);
        a.pixels.insert(a.pixels.end(), pixels, pixels + pagePixels);
        const std::uint8_t* tiles = detail::screen.pages[p].tiles;
        a.tiles.insert(a.tiles.end(), tiles, tiles + detail::screen.tileCount());
    }
    a.tiles.insert(a.tiles.end(), detail::screen.changed,
                   detail::screen.changed + detail::screen.tileCount());
    std::lock_guard<std::mutex> hold(detail::screenMutex());
    detail::takeChangedRegion(a.region);
    return a;
}

struct RunCase {
    const char* name;
    std::vector<float> xy;  // x, y pairs
    bool onShownPage;
    bool drawnBefore;  // the work page already holds a pixel at (300, 200)
    bool leaveOut;     // every third point's word is 0 (drawPixelsWhere)
};

// A record as the fountain's particles are: coordinates first, a word
// further on, 8 four-byte fields in all.
struct Record {
    float x, y;
    float other[4];
    std::int32_t keep;
    std::int32_t more;
};

// Each case runs twice on a fresh 400 x 300 screen, with the calls one by
// one and with drawPixelsWhere over records.
After run(const RunCase& c, bool asRun) {
    memory::reset();
    EXPECT_EQ(openScreen(400, 300, 32, 2, 0, 0), 0) << "in-memory screen";
    setPages(c.onShownPage ? 0 : 1, 0);
    snapshot();  // the marks of opening
    if (c.drawnBefore) drawPixel(300, 200, 0xFF00FF00u);
    const std::size_t n = c.xy.size() / 2;
    std::vector<Record> records(n, Record{-7, -7, {}, 1, 0});
    for (std::size_t i = 0; i < n; ++i) {
        records[i].x = c.xy[2 * i];
        records[i].y = c.xy[2 * i + 1];
        if (c.leaveOut && i % 3 == 1) records[i].keep = 0;
    }
    constexpr std::size_t stride = sizeof(Record) / sizeof(float);
    if (asRun && c.leaveOut) {
        drawPixelsWhere(&records[0].x, &records[0].keep, n, stride, white);
    } else if (asRun) {
        drawPixelsWhere(&records[0].x, nullptr, n, stride, white);
    } else {
        for (const Record& r : records)
            if (r.keep != 0) drawPixel(r.x, r.y, white);
    }
    return snapshot();
}

std::vector<float> edges() {
    const float v[] = {-0.5f,  -0.49999997f, 0.0f,         -0.0f,  0.49999997f, 0.5f,
                       1.5f,   2.5f,         299.49997f,   299.5f, 399.49997f,  399.5f,
                       400.0f, -1.0f,        16384.0f,     1e9f,   -1e9f,       nan,
                       inf,    -inf,         2147483648.0f};
    std::vector<float> xy;
    for (float x : v) {
        for (float y : v) {
            xy.push_back(x);
            xy.push_back(y);
        }
    }
    return xy;
}

std::vector<float> stream() {
    std::vector<float> xy;
    seedRandom(3.0);
    for (int i = 0; i < 2001; ++i) {
        xy.push_back(static_cast<float>(random01() * 460.0 - 30.0));
        xy.push_back(static_cast<float>(random01() * 360.0 - 30.0));
    }
    return xy;
}

TEST(DrawPixelsTest, EveryVersionLeavesWhatTheCallsOneByOneLeave) {
    const RunCase cases[] = {
        {"EdgesRoundingAndNonNumbers", edges(), false, false, false},
        {"EdgesOnAPageAlreadyDrawnOn", edges(), false, true, false},
        {"ScatteredOnAndOffThePage", stream(), false, true, false},
        {"ScatteredSomeLeftOut", stream(), false, false, true},
        {"EdgesSomeLeftOut", edges(), false, true, true},
        // Each on a pixel of its own: halves round away from zero.
        {"HalvesAtTheEdgesAlone",
         {-0.5f, 10, 10, -0.5f, 399.5f, 20, 20, 299.5f, -0.49999997f, 30, 30, -0.49999997f,
          399.49997f, 40, 40, 299.49997f},
         false,
         false,
         false},
        {"ThreePointsFewerThanAVector", {5, 5, 6, 7, -3, 2}, false, false, false},
        {"AllOffThePage", {-5, -5, 500, 10, 10, 400, nan, 3}, false, true, false},
        {"OnThePageShown", stream(), true, true, false},
        {"OnThePageShownSomeLeftOut", stream(), true, true, true},
    };
    for (int v = 0;; ++v) {
        const char* version = detail::usePixelRunVersion(v);
        if (version == nullptr) break;
        for (const RunCase& c : cases) {
            const After want = run(c, false);
            const After got = run(c, true);
            const std::string what = std::string(version) + ", " + c.name;
            EXPECT_TRUE(got.pixels == want.pixels) << what << ": pixels differ";
            EXPECT_TRUE(got.tiles == want.tiles) << what << ": tiles marked differ";
            ASSERT_EQ(got.region.count, want.region.count) << what << ": changed rectangles";
            for (int r = 0; r < want.region.count; ++r)
                EXPECT_TRUE(got.region.rects[r] == want.region.rects[r])
                    << what << ": changed rectangle " << r;
        }
    }
    detail::usePixelRunVersion(0);
    memory::reset();
}

TEST(DrawPixelsTest, WithoutAScreenNothingHappens) {
    memory::reset();
    const float xy[] = {1, 1, 2, 2};
    const std::int32_t keep[] = {1, 1, 1, 1};
    drawPixelsWhere(xy, nullptr, 2, 2, white);
    drawPixelsWhere(xy, keep, 2, 2, white);
    EXPECT_EQ(memory::pagePixels(0), nullptr) << "no page appears";
}

}  // namespace
}  // namespace facility
