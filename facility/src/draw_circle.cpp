// drawCircle: ellipses, whole or as arcs, outlined or filled, row by row,
// each row's part on the page worked out before it is written.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>

#include "draw_shared.h"
#include "facility/facility.h"
#include "pixels.h"
#include "screen_state.h"

namespace facility {
namespace {

using detail::onWorkPage;
using detail::Page;
using detail::roundHalfAway;
using detail::screen;

constexpr double twoPi = 2.0 * std::numbers::pi;
// An arc this close to a whole turn is the whole circle: 6.283186 as a
// single is just above 2 pi, a value typed a little short just below.
constexpr double wholeTurnSlack = 1e-5;
// Radii beyond this are as good as infinite for a page (whose pixels are
// within 2^128 of any finite centre), and keep the products below finite.
constexpr double radiusLimit = 0x1p160;
// Centres and radii from here on are far: their row spans are worked out
// in about 106 bits, since a page's column next to a centre or radius of
// 1e19 is lost in the rounding of a double.
constexpr double farFrom = 0x1p26;

// Radii here are half a pixel longer than asked: a pixel is inside when
// its centre is within that, which gives rounder outlines than the exact
// radius (whose four extreme pixels would stick out alone) and leaves the
// extreme pixels at the asked distance. Radius 0 is the centre pixel.
// askedRx and askedRy are the radii as asked, for the far way.
struct Ellipse {
    double cx, cy, rx, ry;
    double askedRx, askedRy;
    bool far;
};

// Double-double arithmetic: a value as the unevaluated sum hi + lo with
// |lo| at most half an ulp of hi (no fused multiply-add is assumed).
struct Exact {
    double hi, lo;
};

Exact twoSum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

Exact quickTwoSum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
}

Exact twoProduct(double a, double b) {
    constexpr double splitter = 134217729.0;  // 2^27 + 1
    const auto split = [](double v, double& high, double& low) {
        const double t = splitter * v;
        high = t - (t - v);
        low = v - high;
    };
    const double p = a * b;
    double ah, al, bh, bl;
    split(a, ah, al);
    split(b, bh, bl);
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

Exact operator+(Exact a, Exact b) {
    Exact s = twoSum(a.hi, b.hi);
    const Exact t = twoSum(a.lo, b.lo);
    s = quickTwoSum(s.hi, s.lo + t.hi);
    return quickTwoSum(s.hi, s.lo + t.lo);
}

Exact operator-(Exact a) {
    return {-a.hi, -a.lo};
}

Exact operator*(Exact a, Exact b) {
    Exact p = twoProduct(a.hi, b.hi);
    return quickTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

double value(Exact a) {
    return a.hi + a.lo;
}

// The far way of rowSpan. Row j lies a = j - (cy - Ry) below the top and
// b = (cy + Ry) - j above the bottom; the half width h there has
// h^2 Ry^2 = Rx^2 a b. The edge nearer the centre's side of 0 is cx -+ h
// as it stands; the other one, where cx and h nearly cancel, is
// (cx^2 Ry^2 - h^2 Ry^2) / (Ry^2 (|cx| + h)), whose numerator is worked
// out whole.
bool farRowSpan(const Ellipse& e, double j, double& lo, double& hi) {
    const Exact rx = twoSum(e.askedRx, 0.5), ry = twoSum(e.askedRy, 0.5);
    const Exact down = twoSum(j, -e.cy);  // j - cy
    const Exact a = down + ry, b = -down + ry;
    if (a.hi < 0.0 || b.hi < 0.0) return false;
    const Exact rySquared = ry * ry;
    const Exact halfSquared = rx * rx * (a * b);  // h^2 Ry^2
    const double half = std::sqrt(value(halfSquared) / value(rySquared));
    const double cx = e.cx;
    const Exact cxSquared = twoProduct(cx, cx) * rySquared;
    double left = cx - half, right = cx + half;
    if (cx > 0.0) left = value(cxSquared + -halfSquared) / (value(rySquared) * (cx + half));
    if (cx < 0.0) right = value(halfSquared + -cxSquared) / (value(rySquared) * (half - cx));
    // Rounding must not lose the pixels exactly on the edge.
    lo = std::ceil(left - 1e-7);
    hi = std::floor(right + 1e-7);
    return lo <= hi;
}

// Columns of row j inside the ellipse, as doubles (may be off the page).
// False when the row misses it.
bool rowSpan(const Ellipse& e, double j, double& lo, double& hi) {
    if (e.far) return farRowSpan(e, j, lo, hi);
    const double t = (j - e.cy) / e.ry;
    const double q = 1.0 - t * t;
    if (q < 0.0) return false;
    const double half = e.rx * std::sqrt(q);
    // Rounding in sqrt must not lose the pixels exactly on the edge.
    const double reach = std::floor(half + 1e-7);
    lo = e.cx - reach;
    hi = e.cx + reach;
    return true;
}

// The arc's sector, tested on the direction from the centre in the
// ellipse's own coordinates (y up), where a pixel (i, j) points along
// ((i - cx) * ry, (cy - j) * rx). On one row each of its conditions is
// linear in i, so the sector's part of a row is worked out, not searched.
struct Sector {
    bool whole;
    bool wide;                      // more than half a turn
    double sx, sy, ex, ey, mx, my;  // start, end and middle directions
};

Sector makeSector(double start, double end) {
    Sector s{};
    const double span = end - start;
    if (std::fabs(span) >= twoPi - wholeTurnSlack) {
        s.whole = true;
        return s;
    }
    double turn = std::fmod(span, twoPi);
    if (turn < 0.0) turn += twoPi;
    s.wide = turn > std::numbers::pi;
    s.sx = std::cos(start);
    s.sy = std::sin(start);
    s.ex = std::cos(start + turn);
    s.ey = std::sin(start + turn);
    s.mx = s.sx + s.ex;
    s.my = s.sy + s.ey;
    return s;
}

struct Columns {
    double lo, hi;  // inclusive; empty when lo > hi
};

constexpr double infinite = std::numeric_limits<double>::infinity();

// The columns i where a * i + b >= 0. A pixel on the boundary itself is in,
// whatever the rounding of the division.
Columns atLeastZero(double a, double b) {
    constexpr double slack = 1e-9;
    if (a > 0.0) return {-b / a - slack, infinite};
    if (a < 0.0) return {-infinite, -b / a + slack};
    return b >= 0.0 ? Columns{-infinite, infinite} : Columns{infinite, -infinite};
}

// The sector's part of row j: one run of columns, or two for a wide arc.
int sectorColumns(const Sector& s, const Ellipse& e, int j, Columns out[2]) {
    const double py = (e.cy - j) * e.rx;
    const double ry = e.ry, cx = e.cx;
    // From the start on: sx * py - sy * px >= 0.
    const Columns afterStart = atLeastZero(-s.sy * ry, s.sx * py + s.sy * ry * cx);
    // Up to the end: px * ey - py * ex >= 0.
    const Columns beforeEnd = atLeastZero(s.ey * ry, -s.ey * ry * cx - py * s.ex);
    if (s.wide) {
        out[0] = afterStart;
        out[1] = beforeEnd;
        return 2;
    }
    // And on the arc's side of the centre: px * mx + py * my >= 0.
    const Columns facing = atLeastZero(s.mx * ry, -s.mx * ry * cx + py * s.my);
    out[0] = {std::fmax(std::fmax(afterStart.lo, beforeEnd.lo), facing.lo),
              std::fmin(std::fmin(afterStart.hi, beforeEnd.hi), facing.hi)};
    return 1;
}

struct Plotter {
    Page& page;
    Colour colour;
    const Ellipse& e;
    const Sector& sector;

    // Columns lo..hi of row j (on the page) in one run.
    void fill(int j, int lo, int hi) {
        if (lo > hi) return;
        std::uint32_t* row = page.pixels + std::size_t(j) * screen.width;
        detail::fillPixels(row + lo, std::size_t(hi - lo + 1), colour);
        detail::markSpan(j, lo, hi);
    }

    // Columns lo..hi of row j (on the page), those in the sector.
    void run(int j, int lo, int hi) {
        if (sector.whole) {
            fill(j, lo, hi);
            return;
        }
        Columns parts[2];
        const int n = sectorColumns(sector, e, j, parts);
        for (int p = 0; p < n; ++p) {
            const double from = std::fmax(std::ceil(parts[p].lo), lo);
            const double to = std::fmin(std::floor(parts[p].hi), hi);
            if (from <= to) fill(j, static_cast<int>(from), static_cast<int>(to));
        }
    }

    // A run given in doubles, cut to the page.
    void cutRun(int j, double lo, double hi) {
        lo = std::fmax(lo, 0.0);
        hi = std::fmin(hi, screen.width - 1.0);
        if (lo > hi) return;
        run(j, static_cast<int>(lo), static_cast<int>(hi));
    }
};

void plotEllipse(Page& page, const Ellipse& e, const Sector& sector, bool filled, Colour colour) {
    Plotter plot{page, colour, e, sector};
    // A far ellipse's top and bottom are lost in rounding too: its rows
    // are each tried.
    const double top = e.far ? 0.0 : std::fmax(std::ceil(e.cy - e.ry), 0.0);
    const double bottom =
        e.far ? screen.height - 1.0 : std::fmin(std::floor(e.cy + e.ry), screen.height - 1.0);
    if (top > bottom) return;
    for (int j = static_cast<int>(top), end = static_cast<int>(bottom); j <= end; ++j) {
        double lo, hi;
        if (!rowSpan(e, j, lo, hi)) continue;
        if (filled) {
            plot.cutRun(j, lo, hi);
            continue;
        }
        // The outline: the pixels of the row that have a neighbour above or
        // below outside the ellipse, and the two ends.
        double aboveLo, aboveHi, belowLo, belowHi;
        if (!rowSpan(e, j - 1.0, aboveLo, aboveHi) || !rowSpan(e, j + 1.0, belowLo, belowHi)) {
            plot.cutRun(j, lo, hi);
            continue;
        }
        const double innerLo = std::fmax(aboveLo, belowLo);
        const double innerHi = std::fmin(aboveHi, belowHi);
        const double leftEnd = std::fmax(lo, innerLo - 1.0);
        const double rightStart = std::fmin(hi, innerHi + 1.0);
        if (leftEnd + 1.0 >= rightStart) {
            plot.cutRun(j, lo, hi);
        } else {
            plot.cutRun(j, lo, leftEnd);
            plot.cutRun(j, rightStart, hi);
        }
    }
}

}  // namespace

void drawCircle(float cx, float cy, float radius, Colour colour, float aspect, float arcStart,
                float arcEnd, bool filled) {
    if (!detail::drawingOn()) return;
    if (std::isnan(cx) || std::isnan(cy) || std::isnan(radius) || std::isnan(aspect)) return;
    if (!std::isfinite(arcStart) || !std::isfinite(arcEnd)) return;
    // A negative radius or aspect has no ellipse: nothing is drawn.
    if (radius < 0.0f || aspect < 0.0f) return;
    const double x = roundHalfAway(cx), y = roundHalfAway(cy);
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    const double a = aspect == 0.0f ? 4.0 / 3.0 * screen.height / screen.width : aspect;
    double rx = radius, ry = radius;
    if (a > 1.0)
        rx = radius / a;
    else
        ry = radius * a;
    // An infinite radius (or infinity over an infinite aspect) is as good as
    // the limit.
    rx = std::fmin(rx, radiusLimit);
    ry = std::fmin(ry, radiusLimit);
    const bool far = std::fmax(std::fmax(std::fabs(x), std::fabs(y)), std::fmax(rx, ry)) >= farFrom;
    const Ellipse e{x, y, rx + 0.5, ry + 0.5, rx, ry, far};
    const Sector sector = makeSector(arcStart, arcEnd);
    onWorkPage([&](Page& page) { return plotEllipse(page, e, sector, filled, colour); });
}

}  // namespace facility
