// drawLine: the rounded ends, the part of the line on the page worked out
// exactly before anything is written, and the walk between.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "draw_shared.h"
#include "facility/facility.h"
#include "pixels.h"
#include "screen_state.h"

namespace facility {
namespace {

using detail::onWorkPage;
using detail::Page;
using detail::roundHalfAway;
using detail::roundToInt;
using detail::screen;

__extension__ typedef __int128 Wide;

bool fits64(Wide v) {
    return v >= std::numeric_limits<std::int64_t>::min() &&
           v <= std::numeric_limits<std::int64_t>::max();
}

// Quotients rounded down and up, for a positive divisor. Lines within the
// page's neighbourhood (1e9 and more) fit 64 bits, and there a double
// division, put right by a step or two, costs less than an integer one.
Wide floorDiv(Wide a, Wide b) {
    if (fits64(a) && fits64(b)) {
        const auto x = static_cast<std::int64_t>(a), y = static_cast<std::int64_t>(b);
        const double estimate = std::floor(double(x) / double(y));
        if (std::fabs(estimate) < 0x1p50) {
            // Within a few of the quotient: both operands and the division
            // are rounded once, each by a part in 2^53.
            auto q = static_cast<std::int64_t>(estimate);
            while (Wide(q) * y > x)
                --q;
            while (Wide(q + 1) * y <= x)
                ++q;
            return q;
        }
        const std::int64_t q = x / y;
        return q * y > x ? q - 1 : q;
    }
    const Wide q = a / b;
    return q * b > a ? q - 1 : q;
}

Wide ceilDiv(Wide a, Wide b) {
    return -floorDiv(-a, b);
}

// Endpoints within this distance of the origin are walked exactly in 64-bit
// integers (with 128-bit products for the clipping). Farther ones are first
// cut down to it in double precision, measured from the end nearer the
// origin: a line from the page to somewhere far keeps its place on the page;
// one between two far points is as exact as double precision allows.
constexpr double nearLimit = 72057594037927936.0;  // 2^56

// Cuts the segment to the square of side 2 * nearLimit around the origin
// (Liang-Barsky). An infinite end becomes a very far one in the same
// direction. False when nothing of the segment is in the square.
bool cutToNear(double& x1, double& y1, double& x2, double& y2) {
    constexpr double farAway = 1.2676506002282294e30;  // 2^100
    for (double* v : {&x1, &y1, &x2, &y2})
        if (std::isinf(*v)) *v = std::copysign(farAway, *v);
    if (std::fmax(std::fabs(x1), std::fabs(y1)) > std::fmax(std::fabs(x2), std::fabs(y2))) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const double dx = x2 - x1, dy = y2 - y1;
    // Where the kept part starts and ends, and on which edge (the cut point
    // then lies exactly on it, whatever t's rounding).
    double t0 = 0.0, t1 = 1.0;
    int edge0 = -1, edge1 = -1;
    const double bounds[4] = {-nearLimit, nearLimit, -nearLimit, nearLimit};
    auto keep = [&](int edge, double p, double q) {  // the part where p * t <= q
        if (p == 0.0) return q >= 0.0;
        const double t = q / p;
        if (p < 0.0) {
            if (t > t1) return false;
            if (t > t0) {
                t0 = t;
                edge0 = edge;
            }
        } else {
            if (t < t0) return false;
            if (t < t1) {
                t1 = t;
                edge1 = edge;
            }
        }
        return true;
    };
    if (!keep(0, -dx, x1 + nearLimit) || !keep(1, dx, nearLimit - x1) ||
        !keep(2, -dy, y1 + nearLimit) || !keep(3, dy, nearLimit - y1))
        return false;
    auto near = [](double v) { return std::round(std::fmin(std::fmax(v, -nearLimit), nearLimit)); };
    auto point = [&](double t, int edge, double& x, double& y) {
        x = edge == 0 || edge == 1 ? bounds[edge] : near(x1 + t * dx);
        y = edge == 2 || edge == 3 ? bounds[edge] : near(y1 + t * dy);
    };
    double ax = x1, ay = y1;
    if (edge0 >= 0) point(t0, edge0, ax, ay);
    if (edge1 >= 0) point(t1, edge1, x2, y2);
    x1 = ax;
    y1 = ay;
    return true;
}

// The steps of a walk from pixel `at`, which is (u, v), for `steps` more
// pixels: each step moves along the major axis, and along the minor one
// when the remainder r reaches 2 du. Its pixels are walked in groups that
// share a column of tiles across the major axis; a group moves at most 7
// along the minor axis, so the tiles of its first and last pixels hold it.
template <typename Int>
void walkSteps(std::uint32_t* at, bool xMajor, int u, int v, int s, Int steps, Int r, Int twoAv,
               Int twoDu, std::ptrdiff_t majorStep, std::ptrdiff_t minorStep, Colour colour) {
    constexpr int inTile = detail::tileSize - 1;
    const detail::TileMarker marker;
    const auto mark = [&] {
        if (xMajor)
            marker.mark(u, v);
        else
            marker.mark(v, u);
    };
    const auto step = [&] {
        at += majorStep;
        r += twoAv;
        if (r >= twoDu) {
            r -= twoDu;
            at += minorStep;
            v += s;
        }
    };
    for (;;) {
        mark();
        const int vFirst = v;
        const Int rest = std::min<Int>(steps, inTile - (u & inTile));  // more in this group
        for (Int k = rest; k > 0; --k) {
            *at = colour;
            step();
        }
        *at = colour;
        u += static_cast<int>(rest);
        if ((v ^ vFirst) >> detail::tileShift != 0) mark();
        steps -= rest;
        if (steps == 0) return;
        step();
        ++u;
        --steps;
    }
}

// The walk: along the major axis u from u1 to u2 (u1 <= u2), the minor
// coordinate at step k is v1 + s * floor((2 k av + du) / (2 du)), which is
// the nearest to the true line with exact halves going toward the far end.
// Walking from the lower major end makes a line the same both ways.
void walkLine(Page& page, std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2,
              Colour colour) {
    const std::int64_t w = screen.width, h = screen.height;
    const bool xMajor = std::abs(x2 - x1) >= std::abs(y2 - y1);
    std::int64_t u1 = xMajor ? x1 : y1, v1 = xMajor ? y1 : x1;
    std::int64_t u2 = xMajor ? x2 : y2, v2 = xMajor ? y2 : x2;
    if (u1 > u2) {
        std::swap(u1, u2);
        std::swap(v1, v2);
    }
    const std::int64_t uSize = xMajor ? w : h, vSize = xMajor ? h : w;
    const std::int64_t du = u2 - u1;
    const std::int64_t s = v2 > v1 ? 1 : (v2 < v1 ? -1 : 0);
    const std::int64_t av = (v2 - v1) * s;

    // Steps whose major coordinate is on the page.
    Wide k0 = std::max<std::int64_t>(0, -u1);
    Wide k1 = std::min<std::int64_t>(du, uSize - 1 - u1);
    // Steps whose minor coordinate is on the page: m = floor(...) in mLo..mHi.
    const Wide mLo = s >= 0 ? -v1 : v1 - (vSize - 1);
    const Wide mHi = s >= 0 ? vSize - 1 - v1 : v1;
    if (av == 0 || du == 0) {
        if (mLo > 0 || mHi < 0) return;
    } else {
        const Wide twoAv = Wide(2) * av;
        if (mLo > 0) k0 = std::max(k0, ceilDiv(Wide(du) * (2 * mLo - 1), twoAv));
        if (mHi < 0) return;
        k1 = std::min(k1, ceilDiv(Wide(du) * (2 * mHi + 1), twoAv) - 1);
    }
    if (k0 > k1) return;

    const std::int64_t twoDu = 2 * du, twoAv = 2 * av;
    std::int64_t m = 0, r = du;
    if (du > 0) {
        const Wide num = Wide(2) * k0 * av + du;
        m = static_cast<std::int64_t>(floorDiv(num, twoDu));
        r = static_cast<std::int64_t>(num - Wide(m) * twoDu);
    }
    const std::int64_t uStart = u1 + static_cast<std::int64_t>(k0);
    const std::int64_t vStart = v1 + s * m;
    const std::ptrdiff_t majorStep = xMajor ? 1 : w;
    const std::ptrdiff_t minorStep = xMajor ? s * w : s;
    std::uint32_t* at = page.pixels + (xMajor ? vStart * w + uStart : uStart * w + vStart);
    walkSteps<std::int64_t>(at, xMajor, static_cast<int>(uStart), static_cast<int>(vStart),
                            static_cast<int>(s), static_cast<std::int64_t>(k1 - k0), r, twoAv,
                            twoDu, majorStep, minorStep, colour);
}

// The same walk for a line whose ends are both on the page, so that every
// step is: no clipping, and sums that fit an int. Most lines a game draws
// are of this kind and short.
void walkOnPage(Page& page, int x1, int y1, int x2, int y2, Colour colour) {
    const int w = screen.width;
    const bool xMajor = std::abs(x2 - x1) >= std::abs(y2 - y1);
    int u1 = xMajor ? x1 : y1, v1 = xMajor ? y1 : x1;
    int u2 = xMajor ? x2 : y2, v2 = xMajor ? y2 : x2;
    if (u1 > u2) {
        std::swap(u1, u2);
        std::swap(v1, v2);
    }
    const int du = u2 - u1;
    const int s = v2 > v1 ? 1 : (v2 < v1 ? -1 : 0);
    const int twoDu = 2 * du, twoAv = 2 * (v2 - v1) * s;
    const std::ptrdiff_t majorStep = xMajor ? 1 : w;
    const std::ptrdiff_t minorStep = xMajor ? std::ptrdiff_t(s) * w : s;
    std::uint32_t* at =
        page.pixels + (xMajor ? std::ptrdiff_t(v1) * w + u1 : std::ptrdiff_t(u1) * w + v1);
    // Step 0 has m = floor(du / 2 du) = 0 and the remainder du.
    walkSteps<int>(at, xMajor, u1, v1, s, du, du, twoAv, twoDu, majorStep, minorStep, colour);
}

// A row or a column: its part on the page is the run between the page's
// edges, as the walk would give it.
void runOnPage(Page& page, std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2,
               Colour colour) {
    const std::int64_t w = screen.width, h = screen.height;
    const auto lo = [](std::int64_t a, std::int64_t b) {
        return std::max<std::int64_t>(0, std::min(a, b));
    };
    const auto hi = [](std::int64_t a, std::int64_t b, std::int64_t size) {
        return std::min<std::int64_t>(size - 1, std::max(a, b));
    };
    const int left = static_cast<int>(lo(x1, x2)), right = static_cast<int>(hi(x1, x2, w));
    const int top = static_cast<int>(lo(y1, y2)), bottom = static_cast<int>(hi(y1, y2, h));
    std::uint32_t* row = page.pixels + std::ptrdiff_t(top) * w;
    if (top == bottom) {
        detail::fillPixels(row + left, std::size_t(right - left + 1), colour);
    } else {
        for (std::uint32_t *at = row + left, *end = at + std::ptrdiff_t(bottom - top) * w;;
             at += w) {
            *at = colour;
            if (at == end) break;
        }
    }
    detail::markRect(left, top, right, bottom);
}

// Rounded ends: the part of the line on the work page.
void drawRoundedLine(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2,
                     Colour colour) {
    // Every pixel of the walk lies within the ends' rectangle.
    const std::int64_t w = screen.width, h = screen.height;
    if ((x1 < 0 && x2 < 0) || (x1 >= w && x2 >= w) || (y1 < 0 && y2 < 0) || (y1 >= h && y2 >= h))
        return;
    const auto onPage = [w, h](std::int64_t x, std::int64_t y) {
        return x >= 0 && x < w && y >= 0 && y < h;
    };
    onWorkPage([&](Page& page) {
        if (onPage(x1, y1) && onPage(x2, y2))
            return walkOnPage(page, static_cast<int>(x1), static_cast<int>(y1),
                              static_cast<int>(x2), static_cast<int>(y2), colour);
        if (x1 == x2 || y1 == y2) return runOnPage(page, x1, y1, x2, y2, colour);
        return walkLine(page, x1, y1, x2, y2, colour);
    });
}

}  // namespace

void drawLine(float x1, float y1, float x2, float y2, Colour colour) {
    if (!detail::drawingOn()) return;
    constexpr float nearPage = 0x1p23f;
    if (std::fabs(x1) < nearPage && std::fabs(y1) < nearPage && std::fabs(x2) < nearPage &&
        std::fabs(y2) < nearPage) [[likely]] {
        drawRoundedLine(roundToInt(x1), roundToInt(y1), roundToInt(x2), roundToInt(y2), colour);
        return;
    }
    double ax = roundHalfAway(x1), ay = roundHalfAway(y1);
    double bx = roundHalfAway(x2), by = roundHalfAway(y2);
    if (std::isnan(ax) || std::isnan(ay) || std::isnan(bx) || std::isnan(by)) return;
    if (!(std::fabs(ax) <= nearLimit && std::fabs(ay) <= nearLimit && std::fabs(bx) <= nearLimit &&
          std::fabs(by) <= nearLimit)) {
        if (!cutToNear(ax, ay, bx, by)) return;
    }
    drawRoundedLine(static_cast<std::int64_t>(ax), static_cast<std::int64_t>(ay),
                    static_cast<std::int64_t>(bx), static_cast<std::int64_t>(by), colour);
}

}  // namespace facility
