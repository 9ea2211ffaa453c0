// Drives the facility's drawing, page, lock, key and number operations with
// arbitrary arguments decoded from the input bytes, on the in-memory backend.
// Beyond what the sanitizers catch, each call is held to what the header
// promises, and no call may take much longer than clearing the whole screen:
// clipping is meant to be analytic, so far-off or huge arguments cost no more
// than drawing on the page.
#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string_view>
#include <vector>

#include "facility/facility.h"
#include "facility/memory.h"
#include "facility/testing.h"
#include "platform.h"
#include "screen_state.h"

namespace {

using facility::Colour;

[[noreturn]] void fail(const char* what, double a = 0, double b = 0) {
    std::fprintf(stderr, "facility_fuzz: %s (%.9g, %.9g)\n", what, a, b);
    std::abort();
}

// Screens of the sizes a program uses and of awkward ones.
struct ScreenShape {
    int width, height, pages;
};
constexpr std::array<ScreenShape, 5> shapes{
    {{640, 480, 2}, {800, 600, 2}, {1, 1, 1}, {7, 13, 3}, {33, 5, 1}}};

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
// Values the fuzzer would take long to find from raw bits alone.
constexpr std::array<float, 24> specials{0.0f,       -0.0f,  0.5f,        -0.5f,  1.5f,   2.5f,
                                         319.5f,     639.5f, 479.5f,      640.0f, 480.0f, -1.0f,
                                         1e9f,       -1e9f,  3e38f,       -3e38f, 1e-45f, 6.283186f,
                                         -6.283186f, 1e7f,   16777217.0f, inf,    -inf,   nan};

class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint32_t u32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = v << 8 | byte();
        return v;
    }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    // A page number or scan code: mostly near the valid range, sometimes any.
    int smallInt(int low, int high) {
        const std::uint8_t b = byte();
        if (b >= 0xF0) return i32();
        return low + b % (high - low + 1);
    }
    float single() {
        const std::uint8_t b = byte();
        if (b < 2 * specials.size()) return specials[b % specials.size()];
        if (b < 128) return static_cast<float>(static_cast<std::int8_t>(byte())) * 8.0f;
        const std::uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    std::string_view text() {
        const std::size_t n = std::min<std::size_t>(byte() % 40, size_ - std::min(pos_, size_));
        std::string_view s(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return s;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

struct Model {
    int shape = -1;
    int work = 0;
    int visible = 0;
    bool held[128] = {};
    double clearNs = 0;
    double slowestAllowedNs = 0;
    std::vector<std::uint32_t> before;   // a page, for "nothing drawn" checks
    std::vector<std::uint32_t> display;  // what the display was last given
};
Model model;

const ScreenShape& shape() {
    return shapes[model.shape];
}
std::size_t pagePixelCount() {
    return std::size_t(shape().width) * shape().height;
}
bool validPage(int page) {
    return page >= 0 && page < shape().pages;
}

const std::uint32_t* page(int p) {
    const std::uint32_t* pixels = facility::memory::pagePixels(p);
    if (pixels == nullptr) fail("pagePixels gave no page that the screen has", p);
    return pixels;
}

std::uint32_t pixelAt(int p, long x, long y) {
    return page(p)[y * shape().width + x];
}

bool sameRgb(std::uint32_t a, std::uint32_t b) {
    return ((a ^ b) & 0x00FFFFFFu) == 0;
}

// The pixel a coordinate pair rounds to (halves away from zero), when it is on
// the page.
bool onPage(float x, float y, long& px, long& py) {
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    const double rx = std::round(double(x)), ry = std::round(double(y));
    if (rx < 0 || ry < 0 || rx >= shape().width || ry >= shape().height) return false;
    px = long(rx);
    py = long(ry);
    return true;
}

void rememberWorkPage() {
    const std::uint32_t* p = page(model.work);
    model.before.assign(p, p + pagePixelCount());
}

void expectWorkPageUnchanged(const char* what) {
    if (!std::equal(model.before.begin(), model.before.end(), page(model.work))) fail(what);
}

double nowNs() {
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

// A full-screen clear is the yardstick: the clear of a page drawn all over,
// since a clear may skip what is already background. The allowance is
// generous, as the drawing code is instrumented and the clear is mostly a
// memset; what it catches is work that grows with the size of the arguments
// or with the page far beyond one pass over it.
void measureClear() {
    static std::array<double, shapes.size()> measured{};
    if (measured[model.shape] > 0) {
        model.clearNs = measured[model.shape];
        model.slowestAllowedNs = 40.0 * model.clearNs + 2e6;
        return;
    }
    const ScreenShape& s = shapes[model.shape];
    std::array<double, 9> ns;
    for (double& t : ns) {
        for (int y = 0; y < s.height; ++y)
            facility::drawLine(0, float(y), float(s.width - 1), float(y), 0xFFFFFFFFu);
        const double start = nowNs();
        facility::clearScreen();
        t = nowNs() - start;
    }
    std::sort(ns.begin(), ns.end());
    measured[model.shape] = std::max(ns[ns.size() / 2], 1.0);
    measureClear();
}

// The duration of the last facility call, without the checks around it.
double lastCallNs = 0;
template <typename Call>
void timed(Call call) {
    const double start = nowNs();
    call();
    lastCallNs = nowNs() - start;
}

void openShape(int index) {
    if (model.shape == index) return;
    const ScreenShape& s = shapes[index];
    if (facility::openScreen(s.width, s.height, 32, s.pages, 0, 0) != 0)
        fail("openScreen failed on the in-memory backend", s.width, s.height);
    model.shape = index;
    model.work = model.visible = 0;
    // The first refresh shows the whole page.
    model.display.assign(std::size_t(s.width) * s.height, 0);
    if (facility::memory::pageCount() != s.pages) fail("wrong page count", s.pages);
    if (facility::screenWidth() != s.width || facility::screenHeight() != s.height)
        fail("wrong screen size", s.width, s.height);
    for (int p = 0; p < s.pages; ++p) {
        const std::uint32_t* pixels = page(p);
        if (std::any_of(pixels, pixels + pagePixelCount(),
                        [](std::uint32_t px) { return px != facility::backgroundColour; }))
            fail("a new page is not background", p);
    }
    measureClear();
}

void checkNumberText(const facility::NumberText& t, const char* what) {
    if (t.length < 1 || t.length > int(sizeof t.chars)) fail(what, t.length);
    for (int i = 0; i < t.length; ++i)
        if (t.chars[i] < 0x20 || t.chars[i] > 0x7E) fail(what, i);
}

void checkFormatInt(std::int32_t v) {
    facility::NumberText t;
    timed([&] { t = facility::formatInt(v); });
    checkNumberText(t, "formatInt gave an empty, overlong or unprintable text");
    char want[16];
    const auto end = std::to_chars(want, want + sizeof want, v).ptr;
    if (t.view() != std::string_view(want, end - want)) fail("formatInt gave a wrong text", v);
}

void checkFormatSingle(float v) {
    facility::NumberText t;
    timed([&] { t = facility::formatSingle(v); });
    checkNumberText(t, "formatSingle gave an empty, overlong or unprintable text");
    if (!std::isfinite(v)) return;  // their spelling is ours to choose
    if (t.chars[t.length - 1] == '.') fail("formatSingle left a final '.'", v);
    // Whatever the spelling of exponents, the text must read back as the
    // value that seven significant digits give.
    char text[sizeof t.chars + 1];
    std::memcpy(text, t.chars, t.length);
    text[t.length] = '\0';
    char* end = nullptr;
    const double got = std::strtod(text, &end);
    if (end != text + t.length) fail("formatSingle text does not read as a number", v);
    char want[48];
    std::snprintf(want, sizeof want, "%.7g", double(v));
    if (got != std::strtod(want, nullptr)) fail("formatSingle text reads back wrong", v, got);
}

// A refresh as the display thread makes it: the changed region must be at
// most maxChangedRects disjoint rectangles on the page, in the order of
// their top rows, and copying them must leave the display holding exactly
// the visible page. And every page is background outside the tiles it
// keeps as drawn on.
facility::detail::ChangedRegion region;

void refresh() {
    using facility::detail::Rect;
    // While the program holds the lock the display thread waits.
    if (facility::memory::screenLocked()) return;
    timed([] {
        std::lock_guard<std::mutex> hold(facility::detail::screenMutex());
        facility::detail::takeChangedRegion(region);
    });
    const ScreenShape& s = shape();
    if (region.count < 0 || region.count > facility::detail::maxChangedRects)
        fail("too many changed rectangles", region.count);
    if (region.pixels != page(model.visible)) fail("the region is not of the visible page");
    for (int i = 0; i < region.count; ++i) {
        const Rect& r = region.rects[i];
        if (r.x0 < 0 || r.y0 < 0 || r.x0 > r.x1 || r.y0 > r.y1 || r.x1 >= s.width ||
            r.y1 >= s.height)
            fail("a changed rectangle is not on the page", i);
        if (i > 0 && region.rects[i - 1].y0 > r.y0) fail("changed rectangles out of order", i);
        for (int j = 0; j < i; ++j) {
            const Rect& o = region.rects[j];
            if (r.x0 <= o.x1 && o.x0 <= r.x1 && r.y0 <= o.y1 && o.y0 <= r.y1)
                fail("changed rectangles overlap", j, i);
        }
        for (int y = r.y0; y <= r.y1; ++y)
            std::memcpy(&model.display[std::size_t(y) * s.width + r.x0],
                        region.pixels + std::size_t(y) * s.width + r.x0,
                        std::size_t(r.x1 - r.x0 + 1) * sizeof(std::uint32_t));
    }
    if (!std::equal(model.display.begin(), model.display.end(), page(model.visible)))
        fail("the display misses a change of the visible page");
    for (int p = 0; p < s.pages; ++p) {
        const std::uint32_t* pixels = page(p);
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
                if (pixels[std::size_t(y) * s.width + x] != facility::backgroundColour &&
                    facility::detail::screen.pages[p].tiles[facility::detail::tileOf(x, y)] == 0)
                    fail("a page holds a pixel it does not keep as drawn on", x, y);
    }
}

// The operation of the step under way, for the report of a slow call.
constexpr const char* stepNames[] = {"drawPixel",        "drawLine",
                                     "drawCircle",       "drawText",
                                     "setPages",         "flipPages",
                                     "clearScreen",      "lockScreen",
                                     "unlockScreen",     "memory::setKey",
                                     "keyDown",          "formatInt",
                                     "formatSingle",     "memory::releaseKeys",
                                     "takeChangedRegion"};
int currentStep = 0;

void step(Input& in) {
    currentStep = in.byte() % 15;
    switch (currentStep) {
        case 0: {
            const float x = in.single(), y = in.single();
            const Colour c = in.u32();
            if (std::isnan(x) || std::isnan(y)) rememberWorkPage();
            timed([&] { facility::drawPixel(x, y, c); });
            if (std::isnan(x) || std::isnan(y)) expectWorkPageUnchanged("drawPixel drew at NaN");
            long px, py;
            if (onPage(x, y, px, py) && !sameRgb(pixelAt(model.work, px, py), c))
                fail("drawPixel missed its pixel", x, y);
            break;
        }
        case 1: {
            const float x1 = in.single(), y1 = in.single(), x2 = in.single(), y2 = in.single();
            const Colour c = in.u32();
            const bool nanEnd =
                std::isnan(x1) || std::isnan(y1) || std::isnan(x2) || std::isnan(y2);
            if (nanEnd) rememberWorkPage();
            timed([&] { facility::drawLine(x1, y1, x2, y2, c); });
            if (nanEnd) expectWorkPageUnchanged("drawLine drew with a NaN end");
            // Both ends are drawn; with an infinite end there is no line to
            // speak of, only the promise of bounded work.
            const bool finite =
                std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2);
            long px, py;
            const bool missed =
                finite && ((onPage(x1, y1, px, py) && !sameRgb(pixelAt(model.work, px, py), c)) ||
                           (onPage(x2, y2, px, py) && !sameRgb(pixelAt(model.work, px, py), c)));
            if (missed) {
                std::fprintf(stderr, "facility_fuzz: drawLine(%.9g, %.9g, %.9g, %.9g) on %dx%d\n",
                             x1, y1, x2, y2, shape().width, shape().height);
                fail("drawLine missed an end");
            }
            break;
        }
        case 2: {
            const float cx = in.single(), cy = in.single(), r = in.single();
            const Colour c = in.u32();
            const float aspect = in.single(), a0 = in.single(), a1 = in.single();
            const bool filled = in.byte() & 1;
            const bool nanCentre = std::isnan(cx) || std::isnan(cy);
            if (nanCentre) rememberWorkPage();
            timed([&] { facility::drawCircle(cx, cy, r, c, aspect, a0, a1, filled); });
            if (nanCentre) expectWorkPageUnchanged("drawCircle drew around a NaN centre");
            break;
        }
        case 3: {
            const float x = in.single(), y = in.single();
            const Colour c = in.u32();
            const std::string_view s = in.text();
            if (std::isnan(x) || std::isnan(y)) rememberWorkPage();
            timed([&] { facility::drawText(x, y, s, c); });
            if (std::isnan(x) || std::isnan(y)) expectWorkPageUnchanged("drawText drew at NaN");
            break;
        }
        case 4: {
            const int w = in.smallInt(-2, 4), v = in.smallInt(-2, 4);
            timed([&] { facility::setPages(w, v); });
            if (validPage(w)) model.work = w;
            if (validPage(v)) model.visible = v;
            if (facility::memory::workPage() != model.work ||
                facility::memory::visiblePage() != model.visible)
                fail("setPages chose pages it should not have", w, v);
            break;
        }
        case 5: {
            const int from = in.smallInt(-2, 4), to = in.smallInt(-2, 4);
            timed([&] { facility::flipPages(from, to); });
            const int f = from == -1 ? model.work : from, t = to == -1 ? model.visible : to;
            if (validPage(f) && validPage(t) &&
                !std::equal(page(f), page(f) + pagePixelCount(), page(t)))
                fail("flipPages did not copy the page", from, to);
            break;
        }
        case 6: {
            timed([&] { facility::clearScreen(); });
            const std::uint32_t* p = page(model.work);
            if (std::any_of(p, p + pagePixelCount(),
                            [](std::uint32_t px) { return px != facility::backgroundColour; }))
                fail("clearScreen left pixels", model.work);
            break;
        }
        case 7:
            timed([&] { facility::lockScreen(); });
            if (!facility::memory::screenLocked()) fail("lockScreen did not hold the lock");
            break;
        case 8: {
            const int first = in.smallInt(-2, 700), last = in.smallInt(-2, 700);
            timed([&] { facility::unlockScreen(first, last); });
            if (facility::memory::screenLocked()) fail("unlockScreen kept the lock", first, last);
            break;
        }
        case 9: {
            const int code = in.smallInt(-2, 130);
            const bool held = in.byte() & 1;
            timed([&] { facility::memory::setKey(code, held); });
            if (code >= 0 && code < 128) model.held[code] = held;
            break;
        }
        case 10: {
            const int code = in.smallInt(-2, 130);
            const int want = code >= 0 && code < 128 && model.held[code] ? -1 : 0;
            int got = 0;
            timed([&] { got = facility::keyDown(code); });
            if (got != want) fail("keyDown gave a wrong state", code, want);
            break;
        }
        case 11:
            checkFormatInt(in.i32());
            break;
        case 12:
            checkFormatSingle(in.single());
            break;
        case 13:
            timed([&] { facility::memory::releaseKeys(); });
            std::fill(std::begin(model.held), std::end(model.held), false);
            break;
        case 14:
            refresh();
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    openShape(in.byte() % shapes.size());
    for (int calls = 0; calls < 200 && !in.empty(); ++calls) {
        const Input replay = in;
        lastCallNs = 0;
        step(in);
        // A slow call is timed again before it counts: the machine may have
        // been busy elsewhere.
        for (int tries = 0; lastCallNs > model.slowestAllowedNs; ++tries) {
            if (tries == 2) {
                std::fprintf(stderr, "facility_fuzz: %s took %.3f ms, a clear %.3f ms\n",
                             stepNames[currentStep], lastCallNs * 1e-6, model.clearNs * 1e-6);
                fail("one call took far longer than a full-screen clear");
            }
            Input again = replay;
            step(again);
        }
    }
    // Each input starts unlocked, whatever the last one did.
    facility::unlockScreen();
    return 0;
}
