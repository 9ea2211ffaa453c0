// The programs on a Wayland compositor with no X server at all (headless
// sway), on both presenters: the picture full screen and after Alt+Enter,
// keys by scan code from a virtual keyboard with the evdev keymap, focus
// loss releasing keys, a close request, Ctrl+C, and the compositor's end;
// and on outputs with a scale of their own (HiDPI), the picture at the
// output's pixels.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "facility/facility.h"
#include "session_keys.h"
#include "wayland_session.h"

namespace {

using wayland::Compositor;
using wayland::VirtualKeyboard;
namespace key = wayland::key;

constexpr double slow = WAYLAND_SLOW_FACTOR;
constexpr std::uint32_t white = 0xFFFFFF, red = 0xFA0000, black = 0x000000;

struct Presenter {
    const char* name;  // FACILITY_RENDER
};
void PrintTo(const Presenter& p, std::ostream* os) {
    *os << p.name;
}
const Presenter presenters[] = {{"surface"}, {"gpu"}};

// A program started on the compositor with this presenter.
struct Started {
    pid_t pid = -1;
    std::string errPath;
};
Started startOn(const Compositor& c, const Presenter& p, std::vector<std::string> args) {
    Started s;
    s.errPath = c.dir() + "/program.err";
    s.pid = c.start(args, {std::string("FACILITY_RENDER=") + p.name}, s.errPath);
    return s;
}

// Waits until sway shows a window of `pid` in the mode asked (1: full
// screen, 0: not), or the time is up.
bool waitForMode(const Compositor& c, pid_t pid, int mode, double seconds) {
    const double end = wayland::nowSeconds() + seconds;
    while (wayland::nowSeconds() < end) {
        if (c.fullScreen(pid) == mode) return true;
        wayland::sleepSeconds(0.05);
    }
    return false;
}

// Where the 640x480 picture lies on the 1280x720 output: its top-left
// corner and the output pixels to a picture pixel.
struct Placement {
    int x, y;
    double scale;
};
constexpr Placement fitted{160, 0, 1.5}, wholeNumber{320, 120, 1.0};

// How many output pixels at the middle of picture rectangle (x, y, w, h)
// have `colour`.
int countOnOutput(const wayland::Picture& shot, Placement p, int x, int y, int w, int h,
                  std::uint32_t colour) {
    int n = 0;
    for (int py = y; py < y + h; ++py)
        for (int px = x; px < x + w; ++px) {
            const int sx = p.x + int((px + 0.5) * p.scale), sy = p.y + int((py + 0.5) * p.scale);
            n += sx < shot.width && sy < shot.height && shot.at(sx, sy) == colour;
        }
    return n;
}

// Keeps a picture for a failure's reader, as a binary PPM in the build's
// folder of pictures.
void save(const wayland::Picture& shot, const std::string& name) {
    std::FILE* out = std::fopen((std::string(WAYLAND_SHOT_DIR) + "/" + name).c_str(), "wb");
    if (out == nullptr) return;
    std::fprintf(out, "P6\n%d %d\n255\n", shot.width, shot.height);
    for (std::uint32_t p : shot.pixels) {
        const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16),
                                      static_cast<unsigned char>(p >> 8),
                                      static_cast<unsigned char>(p)};
        std::fwrite(rgb, 1, 3, out);
    }
    std::fclose(out);
}

// The output once the arena's first frames show there as placed: the ship
// at the centre and the compass cross whole. Until sway has settled the
// window at its full-screen size, a frame laid out for the size before may
// be what the output shows, a few pixels off.
wayland::Picture arenaShown(const Compositor& c, Placement p) {
    wayland::Picture shot;
    const double end = wayland::nowSeconds() + 10 * slow;
    do {
        shot = wayland::screenshot(c);
    } while (shot.width > 0 &&
             (countOnOutput(shot, p, 308, 228, 25, 25, red) < 16 ||
              countOnOutput(shot, p, 50, 80, 61, 1, white) < 61) &&
             wayland::nowSeconds() < end);
    return shot;
}

// Output pixels that are not black outside the picture placed at `p`.
int outsideNotBlack(const wayland::Picture& shot, Placement p) {
    const int right = p.x + int(640 * p.scale), bottom = p.y + int(480 * p.scale);
    int n = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const bool inside = x >= p.x && x < right && y >= p.y && y < bottom;
            n += !inside && shot.at(x, y) != black;
        }
    return n;
}

class OnWaylandTest : public testing::TestWithParam<Presenter> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(compositor_.ok())
            << "sway did not start: " << wayland::readFile(compositor_.dir() + "/sway.log");
        ASSERT_TRUE(keyboard_.ok()) << "no virtual keyboard on the compositor's seat";
    }
    Compositor compositor_;
    VirtualKeyboard keyboard_{compositor_};
};

// Full screen scales 640x480 by 1.5 into 1280x720 with black bars; Alt+Enter
// leaves full screen and comes back; Escape ends with 0.
TEST_P(OnWaylandTest, FullScreenPictureAndAltEnter) {
    const Started s = startOn(compositor_, GetParam(), {ARENA});
    ASSERT_TRUE(waitForMode(compositor_, s.pid, 1, 10 * slow))
        << "no full-screen window; stderr: " << wayland::readFile(s.errPath);
    const wayland::Picture shot = arenaShown(compositor_, fitted);
    ASSERT_EQ(shot.width, 1280) << "grim took no picture";
    EXPECT_GE(countOnOutput(shot, fitted, 308, 228, 25, 25, red), 16) << "the ship at the centre";
    EXPECT_GE(countOnOutput(shot, fitted, 50, 80, 61, 1, white), 61) << "the compass cross, across";
    EXPECT_GE(countOnOutput(shot, fitted, 80, 50, 1, 61, white), 61) << "the compass cross, down";
    EXPECT_EQ(outsideNotBlack(shot, fitted), 0) << "black bars left and right of the 960x720 view";
    if (HasFailure()) save(shot, std::string("fit-") + GetParam().name + ".ppm");

    keyboard_.press(key::leftAlt);
    keyboard_.tap(key::enter);
    keyboard_.release(key::leftAlt);
    EXPECT_TRUE(waitForMode(compositor_, s.pid, 0, 3 * slow)) << "Alt+Enter left full screen";
    keyboard_.press(key::leftAlt);
    keyboard_.tap(key::enter);
    keyboard_.release(key::leftAlt);
    EXPECT_TRUE(waitForMode(compositor_, s.pid, 1, 3 * slow)) << "Alt+Enter went back";
    // Held until the game ends: keys are sampled, and a press shorter than
    // a mode switch in a slow build would be missed by design.
    keyboard_.press(key::escape);
    EXPECT_EQ(wayland::waitFor(s.pid, 5 * slow), 0) << wayland::readFile(s.errPath);
    keyboard_.release(key::escape);
}

// FACILITY_SCALE=integer: the largest whole multiple that fits, here 1,
// centred with black around.
TEST_P(OnWaylandTest, WholeNumberScalingCentresThePicture) {
    const Started s = [&] {
        Started started;
        started.errPath = compositor_.dir() + "/program.err";
        started.pid = compositor_.start(
            {ARENA}, {std::string("FACILITY_RENDER=") + GetParam().name, "FACILITY_SCALE=integer"},
            started.errPath);
        return started;
    }();
    ASSERT_TRUE(waitForMode(compositor_, s.pid, 1, 10 * slow))
        << "no full-screen window; stderr: " << wayland::readFile(s.errPath);
    const wayland::Picture shot = arenaShown(compositor_, wholeNumber);
    ASSERT_EQ(shot.width, 1280) << "grim took no picture";
    EXPECT_GE(countOnOutput(shot, wholeNumber, 308, 228, 25, 25, red), 16)
        << "the ship at the centre";
    EXPECT_EQ(countOnOutput(shot, wholeNumber, 50, 80, 61, 1, white), 61)
        << "the compass cross, across, one output pixel to a picture pixel";
    EXPECT_EQ(outsideNotBlack(shot, wholeNumber), 0) << "black around the 640x480 view";
    if (HasFailure()) save(shot, std::string("integer-") + GetParam().name + ".ppm");
    kill(s.pid, SIGINT);
    EXPECT_EQ(wayland::waitFor(s.pid, 5 * slow), 0) << wayland::readFile(s.errPath);
}

// The child's side of the HiDPI test: a picture of distinct neighbouring
// pixels, full screen or in a window, until it is asked to end; "once": in
// a window, returning from main as soon as it is drawn.
std::uint32_t detailAt(int x, int y) {
    const std::uint32_t h = std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u;
    return 0xFF000000u | (h * 2654435761u >> 8);
}

int runDetail(const char* size, const char* mode) {
    int width = 0, height = 0;
    if (std::sscanf(size, "%dx%d", &width, &height) != 2) return 2;
    const int flags = std::strcmp(mode, "full") == 0 ? 1 : 0;
    if (facility::openScreen(width, height, 32, 2, flags, 0) != 0) return 2;
    facility::lockScreen();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            facility::drawPixel(float(x), float(y), detailAt(x, y));
    facility::unlockScreen(-1, -1);
    if (std::strcmp(mode, "once") == 0) return 0;
    for (;;)
        facility::sleepMs(1000);
}

struct OutputCase {
    const char* name;
    const char* resolution;  // of the output, in pixels
    int scale;               // the output's
    const char* scaling;     // FACILITY_SCALE
    bool window;             // else full screen
    int width, height;       // the picture
    int startScale = 0;      // when set, the output's first, changed to `scale` once shown
};
void PrintTo(const OutputCase& c, std::ostream* os) {
    *os << c.name;
}
const OutputCase outputCases[] = {
    {"Arena2160pScale2", "3840x2160", 2, "integer", false, 640, 480},
    {"Fountain2160pScale2", "3840x2160", 2, "integer", false, 800, 600},
    {"Arena1080p", "1920x1080", 1, "integer", false, 640, 480},
    {"Fountain1080p", "1920x1080", 1, "integer", false, 800, 600},
    {"Arena1080pScale2", "1920x1080", 2, "integer", false, 640, 480},
    {"Arena2160pScale2Window", "3840x2160", 2, "integer", true, 640, 480},
    {"Arena2160pScale2Fit", "3840x2160", 2, "fit", false, 640, 480},
    {"Fountain1080pScale2Fit", "1920x1080", 2, "fit", false, 800, 600},
    {"Arena2160pScale2FitWindow", "3840x2160", 2, "fit", true, 640, 480},
    // SDL 2.26 follows a change of the output's scale under a full-screen
    // window only: a window keeps the scale of the output it appeared on,
    // and the compositor scales it from then on.
    {"Fountain2160pScaleBecomes2", "3840x2160", 2, "integer", false, 800, 600, 1},
};

// Where the picture lands in an area of the output, in output pixels:
// integer, the largest whole multiple that fits; fit, as large as fits
// with the aspect kept (rounded to the nearest pixel); centred in both.
struct View {
    int x, y, w, h;
};
View viewIn(const OutputCase& c, int left, int top, int width, int height) {
    View v{0, 0, width, height};
    if (std::strcmp(c.scaling, "integer") == 0) {
        const int times = std::min(width / c.width, height / c.height);
        v.w = c.width * times;
        v.h = c.height * times;
    } else if (long(width) * c.height <= long(height) * c.width) {
        v.h = int((long(c.height) * width + c.width / 2) / c.width);
    } else {
        v.w = int((long(c.width) * height + c.height / 2) / c.height);
    }
    v.x = left + (width - v.w) / 2;
    v.y = top + (height - v.h) / 2;
    return v;
}

std::string hex(std::uint32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "%06X", c);
    return text;
}

// This test program, for its child's side; the compositor's user runs it.
std::string self() {
    char path[4096] = {};
    return readlink("/proc/self/exe", path, sizeof path - 1) > 0 ? path : "";
}

class HiDpiTest : public testing::TestWithParam<OutputCase> {};

// Waits until the program's picture has arrived whole where its window's
// size in pixels at output scale `scale` puts it (its first and last pixels
// shown there), then judges every output pixel of the window's area: each
// pixel of the view shows the picture pixel under its centre, black around.
// The wait looks at those two pixels alone: a picture of a whole 2160p
// output takes a loaded machine seconds, and a wait made of a few of them
// would see the picture arrive late or not at all.
void judgePicture(const Compositor& compositor, const OutputCase& c, pid_t pid, int scale,
                  const std::string& shotName) {
    // The area the program draws in, in output pixels.
    int left = 0, top = 0, width = 0, height = 0;
    View v{};
    const double end = wayland::nowSeconds() + 10 * slow;
    bool arrived = false;
    do {
        if (!compositor.contentRect(pid, left, top, width, height)) continue;
        left *= scale, top *= scale, width *= scale, height *= scale;
        v = viewIn(c, left, top, width, height);
        std::uint32_t first = 0, last = 0;
        arrived = wayland::pixelAt(compositor, v.x, v.y, scale, first) &&
                  first == (detailAt(0, 0) & 0xFFFFFF) &&
                  wayland::pixelAt(compositor, v.x + v.w - 1, v.y + v.h - 1, scale, last) &&
                  last == (detailAt(c.width - 1, c.height - 1) & 0xFFFFFF);
    } while (!arrived && wayland::nowSeconds() < end);
    EXPECT_TRUE(arrived) << "the picture's first and last pixels never showed in the " << v.w << "x"
                         << v.h << " view at (" << v.x << ", " << v.y << ")";
    const wayland::Picture shot = wayland::screenshot(compositor);
    ASSERT_GT(shot.width, 0) << "grim took no picture";
    if (!c.window) {
        EXPECT_EQ(shot.width, left + width) << "the window covers the output";
        EXPECT_EQ(shot.height, top + height) << "the window covers the output";
    }
    long wrong = 0;
    int firstX = -1, firstY = -1;
    std::uint32_t got = 0, want = 0;
    for (int y = top; y < std::min(top + height, shot.height); ++y) {
        for (int x = left; x < std::min(left + width, shot.width); ++x) {
            const bool inside = x >= v.x && x < v.x + v.w && y >= v.y && y < v.y + v.h;
            // The picture pixel under the output pixel's centre.
            const int px = int((2L * (x - v.x) + 1) * c.width / (2L * v.w));
            const int py = int((2L * (y - v.y) + 1) * c.height / (2L * v.h));
            const std::uint32_t expected = inside ? detailAt(px, py) & 0xFFFFFF : black;
            if (shot.at(x, y) == expected) continue;
            if (wrong++ == 0) firstX = x, firstY = y, got = shot.at(x, y), want = expected;
        }
    }
    EXPECT_EQ(wrong, 0) << wrong << " output pixels differ from the " << v.w << "x" << v.h
                        << " view at (" << v.x << ", " << v.y << ") in the " << width << "x"
                        << height << " area at (" << left << ", " << top << "), the first at ("
                        << firstX << ", " << firstY << "): " << hex(got) << " for " << hex(want);
    if (wrong != 0) save(shot, shotName);
}

// On an output with a scale of its own, both presenters draw at the
// output's pixels: each output pixel of the view shows the picture pixel
// under its centre (with FACILITY_SCALE=integer, every picture pixel a KxK
// block of them), at the offset the drawable's size in pixels gives, black
// around it in the window's area; also after the output's scale changed
// under the window. Read back from the compositor.
TEST_P(HiDpiTest, PicturePixelsLandOnWholeOutputPixels) {
    const OutputCase& c = GetParam();
    Compositor compositor(c.resolution, c.startScale != 0 ? c.startScale : c.scale);
    ASSERT_TRUE(compositor.ok()) << "sway did not start: "
                                 << wayland::readFile(compositor.dir() + "/sway.log");
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    for (const Presenter& p : presenters) {
        SCOPED_TRACE(p.name);
        const std::string shot = std::string("hidpi-") + c.name + "-" + p.name;
        if (c.startScale != 0)
            compositor.swaymsg("output HEADLESS-1 scale " + std::to_string(c.startScale));
        const std::string errPath = compositor.dir() + "/detail.err";
        const pid_t pid = compositor.start(
            {self(), "--detail", size, c.window ? "window" : "full"},
            {std::string("FACILITY_RENDER=") + p.name, std::string("FACILITY_SCALE=") + c.scaling},
            errPath);
        ASSERT_TRUE(waitForMode(compositor, pid, c.window ? 0 : 1, 10 * slow))
            << "no window; stderr: " << wayland::readFile(errPath);
        if (c.startScale != 0) {
            SCOPED_TRACE("at the first scale");
            judgePicture(compositor, c, pid, c.startScale, shot + "-first.ppm");
            compositor.swaymsg("output HEADLESS-1 scale " + std::to_string(c.scale));
        }
        judgePicture(compositor, c, pid, c.scale, shot + ".ppm");
        kill(pid, SIGINT);
        EXPECT_EQ(wayland::waitFor(pid, 5 * slow), 0) << wayland::readFile(errPath);
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, HiDpiTest, testing::ValuesIn(outputCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A program that returns from main as soon as its screen is open ends with
// its status and nothing said, every time: the display thread, still in its
// first presents, is ended before the libraries' exit handlers run.
TEST_P(OnWaylandTest, ReturningFromMainAtOnceEndsCleanly) {
    const std::string errPath = compositor_.dir() + "/once.err";
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const pid_t pid =
            compositor_.start({self(), "--detail", "640x480", "once"},
                              {std::string("FACILITY_RENDER=") + GetParam().name}, errPath);
        ASSERT_EQ(wayland::waitFor(pid, 10 * slow), 0) << wayland::readFile(errPath);
        ASSERT_EQ(wayland::readFile(errPath), "") << "nothing said on the way out";
    }
}

// What a recording holds so far, read while the program writes it: its
// frames, and the keys of the latest one. Only whole lines count; a line is
// written whole, and its count only grows.
struct Recorded {
    std::size_t frames = 0;
    std::set<int> latest;
};
Recorded recordedSoFar(const std::string& session) {
    std::string text = wayland::readFile(session);
    text.erase(text.rfind('\n') + 1);
    std::vector<std::set<int>> frames;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#') session_keys::addKeyLine(line, frames);
    Recorded r;
    r.frames = frames.size();
    if (!frames.empty()) r.latest = frames.back();
    return r;
}

// Waits until what the game recorded so far is as asked, or the time is up.
bool waitForRecorded(const std::string& session, const std::function<bool(const Recorded&)>& ok,
                     double seconds) {
    const double end = wayland::nowSeconds() + seconds;
    do {
        if (ok(recordedSoFar(session))) return true;
        wayland::sleepSeconds(0.01);
    } while (wayland::nowSeconds() < end);
    return false;
}

bool waitForFocus(const Compositor& c, pid_t pid, double seconds) {
    const double end = wayland::nowSeconds() + seconds;
    do {
        if (c.focused(pid)) return true;
        wayland::sleepSeconds(0.05);
    } while (wayland::nowSeconds() < end);
    return false;
}

// The keys the game reads: evdev's code, and the scan code the game sees.
struct GameKey {
    int code;
    int scanCode;
};
const GameKey gameKeys[] = {{key::left, 75}, {key::right, 77}, {key::up, 72}, {key::space, 57},
                            {key::m, 50},    {key::two, 3},    {key::one, 2}};
constexpr int leftScanCode = 75;

// Every key the game reads reaches it by its scan code, recorded; a key
// held while the window loses the keyboard (another workspace shown) is up
// for the game from then on; the session replays through. Each step waits
// for the game to have seen what it did, in the recording as it grows: the
// game samples the keys once a frame, and how long a frame takes on a busy
// machine is the machine's.
TEST_P(OnWaylandTest, KeysByScanCodeAndFocusLossReleasesThem) {
    const std::string session = compositor_.dir() + "/s.session";
    const Started s = startOn(compositor_, GetParam(), {ARENA, "--window", "--record", session});
    ASSERT_TRUE(waitForMode(compositor_, s.pid, 0, 10 * slow))
        << "no window; stderr: " << wayland::readFile(s.errPath);
    ASSERT_TRUE(waitForFocus(compositor_, s.pid, 10 * slow)) << "the window never had the keyboard";
    const auto down = [](int scanCode) {
        return [scanCode](const Recorded& r) { return r.latest.count(scanCode) != 0; };
    };
    const auto up = [](int scanCode) {
        return
            [scanCode](const Recorded& r) { return r.frames > 0 && r.latest.count(scanCode) == 0; };
    };
    for (const GameKey& k : gameKeys) {
        keyboard_.press(k.code);
        EXPECT_TRUE(waitForRecorded(session, down(k.scanCode), 10 * slow))
            << "scan code " << k.scanCode << " never down for the game";
        keyboard_.release(k.code);
        EXPECT_TRUE(waitForRecorded(session, up(k.scanCode), 10 * slow))
            << "scan code " << k.scanCode << " never up again for the game";
    }
    keyboard_.press(key::left);
    ASSERT_TRUE(waitForRecorded(session, down(leftScanCode), 10 * slow)) << "Left never down";
    compositor_.swaymsg("workspace 2");
    std::size_t upFrom = 0;  // the frame Left was up in, still held
    ASSERT_TRUE(waitForRecorded(
        session,
        [&](const Recorded& r) {
            upFrom = r.frames;
            return up(leftScanCode)(r);
        },
        10 * slow))
        << "Left still down for the game while the window has no keyboard and the key is held";
    // Held on for half a second of play without the keyboard.
    EXPECT_TRUE(waitForRecorded(
        session, [&](const Recorded& r) { return r.frames >= upFrom + 30; }, 10 * slow))
        << "the game stopped while its window was not shown";
    keyboard_.release(key::left);
    compositor_.swaymsg("workspace 1");
    ASSERT_TRUE(waitForFocus(compositor_, s.pid, 10 * slow))
        << "the window never had the keyboard back";
    keyboard_.press(key::escape);
    const int status = wayland::waitFor(s.pid, 10 * slow);
    keyboard_.release(key::escape);
    ASSERT_EQ(status, 0) << wayland::readFile(s.errPath);

    const auto frames = session_keys::sessionKeys(session);
    std::set<int> seen;
    std::size_t leftLater = 0;  // frames from upFrom on with Left down
    for (std::size_t i = 0; i < frames.size(); ++i) {
        seen.insert(frames[i].begin(), frames[i].end());
        if (i + 1 >= upFrom && frames[i].count(leftScanCode)) ++leftLater;
    }
    EXPECT_EQ(seen, (std::set<int>{1, 2, 3, 50, 57, 72, 75, 77}))
        << "every key pressed, by its scan code, and no other";
    EXPECT_EQ(leftLater, 0u) << "Left down for the game again after the window lost the keyboard, "
                                "in frames from "
                             << upFrom << " of " << frames.size();
    const Started replay = {compositor_.start({ARENA_REPLAY, "--session", session}, {},
                                              compositor_.dir() + "/replay.err"),
                            ""};
    EXPECT_EQ(wayland::waitFor(replay.pid, 60 * slow), 0)
        << "the session replays; " << wayland::readFile(compositor_.dir() + "/replay.err");
}

// A close request from the compositor and Ctrl+C end the game with 0, also
// the moment its window shows. How soon is the loaded machine's as much as
// the program's: here it has to end by itself, with that status.
TEST_P(OnWaylandTest, CloseRequestAndCtrlCEndWithZero) {
    for (const bool close : {true, false}) {
        SCOPED_TRACE(close ? "close request" : "Ctrl+C");
        const Started s = startOn(compositor_, GetParam(), {ARENA, "--window"});
        ASSERT_TRUE(waitForMode(compositor_, s.pid, 0, 10 * slow))
            << "no window; stderr: " << wayland::readFile(s.errPath);
        if (close) {
            compositor_.swaymsg("'[pid=" + std::to_string(s.pid) + "]' kill");
        } else {
            kill(s.pid, SIGINT);
        }
        EXPECT_EQ(wayland::waitFor(s.pid, 5 * slow), 0) << wayland::readFile(s.errPath);
    }
}

// The compositor ends under the programs: one line naming its socket,
// status 1, the program ending by itself.
TEST_P(OnWaylandTest, LostCompositorEndsWithOneLineAndStatusOne) {
    for (const char* program : {ARENA, FOUNTAIN}) {
        Compositor own;
        ASSERT_TRUE(own.ok()) << "sway did not start";
        const Started s = startOn(own, GetParam(), {program, "--window"});
        ASSERT_TRUE(waitForMode(own, s.pid, 0, 10 * slow))
            << "no window; stderr: " << wayland::readFile(s.errPath);
        wayland::sleepSeconds(0.3 * slow);
        own.kill();
        const int status = wayland::waitFor(s.pid, 5 * slow);
        EXPECT_EQ(status, 1) << "exit status (0 would take the loss for a close request; -1: "
                                "still running)";
        const std::string name = std::string(program).substr(std::string(program).rfind('/') + 1);
        EXPECT_EQ(wayland::readFile(s.errPath), name + ": lost the display " + own.socket() + "\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Presenters, OnWaylandTest, testing::ValuesIn(presenters),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--detail") == 0) return runDetail(argv[2], argv[3]);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
