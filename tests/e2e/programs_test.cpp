// The shipped programs as a user meets them: each on an X server of its own,
// driven by real key events, judged by what reaches the X screen.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "x_session.h"

namespace {

using e2e::Picture;
using e2e::Program;
using e2e::XServer;

// Sanitizer builds start, run and end more slowly; the limits scale.
constexpr double slow = E2E_SLOW_FACTOR;

// Written as 0xRRGGBB and compared exactly with what Picture::at returns, so a shade that is off
// by one counts as a different colour.
constexpr std::uint32_t white = 0xFFFFFF, lightBlue = 0x00B0D6, darkBlue = 0x0275BE, red = 0xFA0000,
                        black = 0x000000;

std::string shotPath(const std::string& name) {
    return std::string(E2E_SHOT_DIR) + "/" + name;
}

// A file that cannot be opened gives an empty string and no error, so a comparison with the
// expected message fails by itself.
std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What a program wrote to standard error, for a failure message.
std::string errorsOf(const std::string& name) {
    return "; its standard error:\n" + fileText(shotPath(name + ".stderr"));
}

// Where the program's picture lies on the X screen: its top-left corner and
// how many screen pixels one picture pixel covers.
struct Placement {
    int x, y;
    // 1.0 in a window or on a 640 x 480 screen, and 1.6 where the picture fills 1024 x 768.
    double scale;
};

// The screen pixel at the middle of picture pixel (px, py).
std::uint32_t seen(const Picture& shot, Placement p, int px, int py) {
    // The half pixel aims at the middle of the scaled pixel, away from its edges. At scale 1.6, px
    // = 1 gives floor(2.4) = 2 and px = 639 gives floor(1023.2) = 1023, the last column of a
    // 1024-wide screen. At scale 1.0 it changes nothing.
    const int sx = p.x + int(std::floor((px + 0.5) * p.scale));
    const int sy = p.y + int(std::floor((py + 0.5) * p.scale));
    // Points off the screen read as black, so a misplaced picture, or a screenshot with no pixels,
    // shows up as missing marks and not as a read out of bounds.
    if (sx < 0 || sy < 0 || sx >= shot.width || sy >= shot.height) return black;
    return shot.at(sx, sy);
}

struct Rect {
    // In picture pixels, not screen pixels. The right and bottom edges are exclusive: {308, 228,
    // 25, 25} covers columns 308 to 332 and rows 228 to 252, around the centre (320, 240).
    int x, y, width, height;
};

// Takes one sample for each picture pixel, so the counts do not grow with the scale and the same
// minimum numbers serve the window and the full screen.
int countColour(const Picture& shot, Placement p, Rect r, std::uint32_t colour) {
    int n = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x)
            n += seen(shot, p, x, y) == colour;
    return n;
}

// Both pictures are read with the same placement, so they must come from the same screen mode.
int countDifferent(const Picture& a, const Picture& b, Placement p, Rect r) {
    int n = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x)
            n += seen(a, p, x, y) != seen(b, p, x, y);
    return n;
}

// What the first picture of the arena shows, each mark in its place. The
// counts are floors well below a full glyph, so that any font passes.
struct Mark {
    const char* what;
    Rect where;
    std::uint32_t colour;
    int atLeast;
    bool inertialOnly;  // the locked build draws nothing there
};
// The text boxes are built from cells of 8 x 8 pixels: label 180 is three cells, 24 pixels wide.
// The cross lines are not text, so they must be complete, 61 of 61 pixels, and they meet at (80,
// 80). A label that is moved or reworded in the game needs its box changed here.
const Mark firstPictureMarks[] = {
    {"compass cross, across", {50, 80, 61, 1}, white, 61, false},
    {"compass cross, down", {80, 50, 1, 61}, white, 61, false},
    {"label 0", {77, 40, 8, 8}, lightBlue, 4, false},
    {"label 180", {69, 114, 24, 8}, lightBlue, 12, false},
    {"label 90", {114, 76, 16, 8}, lightBlue, 8, false},
    {"label 270", {23, 76, 24, 8}, lightBlue, 12, false},
    {"hint 1 - AI On", {12, 200, 72, 8}, lightBlue, 20, false},
    {"hint 2 - AI Off", {12, 210, 80, 8}, lightBlue, 20, false},
    {"angle read-out", {320, 10, 168, 8}, darkBlue, 40, false},
    {"CameraX read-out", {320, 30, 88, 8}, darkBlue, 20, false},
    {"CameraY read-out", {320, 40, 88, 8}, darkBlue, 20, false},
    {"mainX read-out", {320, 50, 80, 8}, darkBlue, 20, false},
    {"mainY read-out", {320, 60, 80, 8}, darkBlue, 20, false},
    {"camera_xinertia read-out", {320, 70, 136, 8}, darkBlue, 30, true},
    {"camera_yinertia read-out", {320, 80, 136, 8}, darkBlue, 30, true},
    {"ship outline at the centre", {308, 228, 25, 25}, red, 16, false},
};

void expectFirstPicture(const Picture& shot, Placement p, bool inertial, const std::string& when) {
    for (const Mark& m : firstPictureMarks) {
        const int n = countColour(shot, p, m.where, m.colour);
        // For the locked build the inertia rows must hold no read-out pixel at all. Skipping them
        // would let a locked program that draws them pass.
        if (m.inertialOnly && !inertial)
            EXPECT_EQ(n, 0) << when << ": the locked build draws no " << m.what;
        else
            EXPECT_GE(n, m.atLeast) << when << ": " << m.what << " is missing or misplaced";
    }
}

// Waits until the picture shows the ship at its place, which is when the
// first frames have reached the screen.
Picture waitForArena(const XServer& x, Placement p, double seconds) {
    // Running out of time is not reported here: the last picture is returned anyway, and the
    // caller's checks then name the marks that are missing. The loop body runs before the clock is
    // tested, so at least one screenshot is taken.
    Picture shot;
    const double end = e2e::nowSeconds() + seconds;
    do {
        shot = e2e::screenshot(x);
        // The same box, colour and minimum as the ship entry in firstPictureMarks; a change to one
        // must be made to the other, or the wait and the check will disagree.
        if (countColour(shot, p, {308, 228, 25, 25}, red) >= 16) break;
        e2e::sleepSeconds(0.05);
    } while (e2e::nowSeconds() < end);
    // The ship can be seen before the rest of the picture has arrived, so the picture that is
    // returned is a fresh one taken a little later.
    e2e::sleepSeconds(0.2);
    return e2e::screenshot(x);
}

// One row per shipped build. The name also goes into the test names and the names of the saved
// files, and inertial selects which read-outs are expected.
struct Game {
    const char* name;
    const char* path;
    bool inertial;
};
// GoogleTest finds this overload through the argument's type and prints the name; without it a
// failing parameter would be shown as raw bytes.
void PrintTo(const Game& game, std::ostream* os) {
    *os << game.name;
}

const Game games[] = {{"arena", ARENA_PROGRAM, true},
                      {"arena_lockcam", ARENA_LOCKCAM_PROGRAM, false}};

class ArenaOnXTest : public testing::TestWithParam<Game> {};

TEST_P(ArenaOnXTest, FirstPictureThenTurnAndThrust) {
    const Game& game = GetParam();
    XServer x(640, 480);
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    Program program(game.path, x.name(), shotPath(std::string(game.name) + ".stderr"));
    ASSERT_TRUE(program.started()) << game.path;
    const unsigned long window = x.waitForWindow(10 * slow);
    ASSERT_NE(window, 0u) << "no window appeared";
    x.focus(window);

    const Placement whole{0, 0, 1.0};
    const Picture first = waitForArena(x, whole, 10 * slow);
    first.save(shotPath(std::string(game.name) + "-first.ppm"));
    expectFirstPicture(first, whole, game.inertial, "first picture");

    ASSERT_TRUE(x.xdotool("keydown Right")) << "xdotool failed";
    e2e::sleepSeconds(0.5);
    ASSERT_TRUE(x.xdotool("keyup Right"));
    e2e::sleepSeconds(0.15);
    const Picture turned = e2e::screenshot(x);
    EXPECT_GT(countDifferent(first, turned, whole, {320, 10, 200, 8}), 0)
        << "holding Right left the angle read-out as it was";
    EXPECT_GT(countDifferent(first, turned, whole, {300, 220, 41, 41}), 0)
        << "holding Right did not turn the ship";

    ASSERT_TRUE(x.xdotool("keydown Up"));
    e2e::sleepSeconds(0.5);
    ASSERT_TRUE(x.xdotool("keyup Up"));
    e2e::sleepSeconds(0.15);
    const Picture moved = e2e::screenshot(x);
    EXPECT_GT(countDifferent(turned, moved, whole, {320, 30, 200, 8}) +
                  countDifferent(turned, moved, whole, {320, 40, 200, 8}),
              0)
        << "holding Up did not move the camera";
    EXPECT_GT(countDifferent(turned, moved, whole, {320, 50, 200, 18}), 0)
        << "holding Up did not move the ship";
    EXPECT_GT(countDifferent(turned, moved, whole, {0, 240, 640, 240}), 0)
        << "holding Up did not move the world";
}

// The ways a user ends the game; each ends it with status 0, by itself: how
// soon is a loaded machine's as much as the program's.
struct Ending {
    const char* name;
    std::function<void(const XServer&, unsigned long window, pid_t)> act;
};
const Ending endings[] = {
    {"HoldingEscape", [](const XServer& x, unsigned long, pid_t) { x.xdotool("keydown Escape"); }},
    {"CloseRequest", [](const XServer& x, unsigned long window, pid_t) { x.requestClose(window); }},
    {"CtrlC", [](const XServer&, unsigned long, pid_t pid) { kill(pid, SIGINT); }},
};

void PrintTo(const Ending& ending, std::ostream* os) {
    *os << ending.name;
}

class ArenaEndingTest : public testing::TestWithParam<std::tuple<Game, Ending>> {};

TEST_P(ArenaEndingTest, EndsWithStatusZero) {
    const auto& [game, ending] = GetParam();
    XServer x(640, 480);
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    Program program(game.path, x.name(), shotPath(std::string(game.name) + ".stderr"));
    const unsigned long window = x.waitForWindow(10 * slow);
    ASSERT_NE(window, 0u) << "no window appeared";
    x.focus(window);
    waitForArena(x, {0, 0, 1.0}, 10 * slow);

    ending.act(x, window, program.pid());
    int status = -1;
    ASSERT_TRUE(program.waitExit(5 * slow, status))
        << game.name << " still ran " << 5 * slow << " s after " << ending.name;
    EXPECT_EQ(status, 0) << game.name << " ended with a bad status after " << ending.name
                         << errorsOf(game.name);
    x.xdotool("keyup Escape");
}

// On a larger screen the picture fills it, scaled with its aspect kept
// (1024 x 768 is 4:3 exactly, 1.6 times the picture); Alt+Enter gives a
// centred 640 x 480 window and takes it back to full screen.
TEST_P(ArenaOnXTest, FullScreenScaledAndAltEnterToggles) {
    const Game& game = GetParam();
    XServer x(1024, 768);
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    Program program(game.path, x.name(), shotPath(std::string(game.name) + ".stderr"));
    const unsigned long window = x.waitForWindow(10 * slow);
    ASSERT_NE(window, 0u) << "no window appeared";
    x.focus(window);

    const Placement scaled{0, 0, 1.6};
    const Picture full = waitForArena(x, scaled, 10 * slow);
    full.save(shotPath(std::string(game.name) + "-fullscreen.ppm"));
    expectFirstPicture(full, scaled, game.inertial, "full screen");
    int wx, wy, ww, wh;
    ASSERT_TRUE(x.geometry(window, wx, wy, ww, wh));
    EXPECT_EQ((std::tuple{wx, wy, ww, wh}), (std::tuple{0, 0, 1024, 768}))
        << "the full-screen window does not cover the screen";

    // Waits for the window to take a place and size; returns whether it did.
    auto waitForGeometry = [&](int gx, int gy, int gw, int gh) {
        const double end = e2e::nowSeconds() + 3 * slow;
        while (e2e::nowSeconds() < end) {
            const unsigned long w = x.waitForWindow(1.0);
            if (w != 0 && x.geometry(w, wx, wy, ww, wh) && wx == gx && wy == gy && ww == gw &&
                wh == gh) {
                x.focus(w);
                return true;
            }
            e2e::sleepSeconds(0.05);
        }
        return false;
    };

    ASSERT_TRUE(x.xdotool("key alt+Return"));
    ASSERT_TRUE(waitForGeometry(192, 144, 640, 480))
        << "Alt+Enter did not give a centred 640x480 window; it is " << ww << "x" << wh << " at "
        << wx << "," << wy;
    e2e::sleepSeconds(0.3);
    const Picture windowed = e2e::screenshot(x);
    windowed.save(shotPath(std::string(game.name) + "-windowed.ppm"));
    expectFirstPicture(windowed, {192, 144, 1.0}, game.inertial, "window");
    int outside = 0;
    for (int y = 0; y < windowed.height; ++y)
        for (int xx = 0; xx < windowed.width; ++xx)
            if (xx < 192 || xx >= 832 || y < 144 || y >= 624)
                outside += windowed.at(xx, y) != black;
    EXPECT_EQ(outside, 0) << "the picture spills outside the window";

    ASSERT_TRUE(x.xdotool("key alt+Return"));
    ASSERT_TRUE(waitForGeometry(0, 0, 1024, 768))
        << "the second Alt+Enter did not go back to full screen; the window is " << ww << "x" << wh
        << " at " << wx << "," << wy;
    e2e::sleepSeconds(0.3);
    expectFirstPicture(e2e::screenshot(x), scaled, game.inertial, "full screen again");

    x.xdotool("keydown Escape");
    int status = -1;
    ASSERT_TRUE(program.waitExit(2 * slow, status)) << "Escape did not end " << game.name;
    EXPECT_EQ(status, 0) << errorsOf(game.name);
    x.xdotool("keyup Escape");
}

// GoogleTest allows only letters, digits and underscores in these suffixes and requires them to be
// unique, so the names in the tables must keep to that.
std::string gameName(const testing::TestParamInfo<Game>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Builds, ArenaOnXTest, testing::ValuesIn(games), gameName);
INSTANTIATE_TEST_SUITE_P(Builds, ArenaEndingTest,
                         testing::Combine(testing::ValuesIn(games), testing::ValuesIn(endings)),
                         [](const testing::TestParamInfo<std::tuple<Game, Ending>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// The stream of white pixels from the top-left corner of an 800 x 600 screen.
TEST(FountainOnXTest, StreamsFromTheCornerAndEndsOnEscape) {
    XServer x(800, 600);
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    Program program(FOUNTAIN_PROGRAM, x.name(), shotPath("fountain.stderr"));
    const unsigned long window = x.waitForWindow(10 * slow);
    ASSERT_NE(window, 0u) << "no window appeared";
    x.focus(window);

    const Placement whole{0, 0, 1.0};
    // The stream grows for a thousand frames; wait until it reaches well out.
    Picture shot;
    const double end = e2e::nowSeconds() + 20 * slow;
    do {
        e2e::sleepSeconds(0.2);
        shot = e2e::screenshot(x);
    } while (countColour(shot, whole, {100, 100, 100, 100}, white) < 50 && e2e::nowSeconds() < end);
    shot.save(shotPath("fountain.ppm"));

    EXPECT_GE(countColour(shot, whole, {0, 0, 40, 40}, white), 20)
        << "no particles at the corner they stream from";
    EXPECT_GE(countColour(shot, whole, {100, 100, 100, 100}, white), 50)
        << "the stream does not reach toward the lower right";
    const int far = countColour(shot, whole, {300, 0, 500, 600}, white) +
                    countColour(shot, whole, {0, 300, 300, 300}, white);
    EXPECT_EQ(far, 0) << "white pixels far from the stream";
    e2e::sleepSeconds(0.1);
    EXPECT_GT(countDifferent(shot, e2e::screenshot(x), whole, {0, 0, 260, 260}), 0)
        << "the particles do not move";

    x.xdotool("keydown Escape");
    int status = -1;
    ASSERT_TRUE(program.waitExit(2 * slow, status))
        << "fountain did not end on Escape (did it wait for a second key?)";
    EXPECT_EQ(status, 0) << errorsOf("fountain");
    x.xdotool("keyup Escape");
}

// Without a display each program says why in one line, naming the display
// it tried, and fails at once.
struct NoScreen {
    const char* name;
    const char* path;
    const char* display;  // "" for none at all
    // The whole of standard error, newline included. It is compared for equality, so one extra
    // line of output fails the test.
    const char* says;
};
const NoScreen noScreens[] = {
    {"arena", ARENA_PROGRAM, "",
     "arena: cannot open a 640x480 screen (DISPLAY is not set and no Wayland compositor was "
     "found)\n"},
    {"arena_lockcam", ARENA_LOCKCAM_PROGRAM, ":93",
     "arena_lockcam: cannot open a 640x480 screen on display :93 (no X server there)\n"},
    {"fountain", FOUNTAIN_PROGRAM, "",
     "fountain: cannot open an 800x600 screen (DISPLAY is not set and no Wayland compositor was "
     "found)\n"},
};

void PrintTo(const NoScreen& c, std::ostream* os) {
    *os << c.name;
}

class WithoutDisplayTest : public testing::TestWithParam<NoScreen> {};

TEST_P(WithoutDisplayTest, OneLineOnStandardErrorAndStatusOne) {
    const NoScreen& c = GetParam();
    // A display number nobody serves, for the case that names one.
    std::string display = c.display, says = c.says;
    if (!display.empty()) {
        int n = 93;
        while (access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) == 0)
            ++n;
        display = ":" + std::to_string(n);
        says.replace(says.find(":93"), 3, display);
    }
    const std::string errPath = shotPath(std::string(c.name) + "-nodisplay.stderr");
    Program program(c.path, display, errPath);
    ASSERT_TRUE(program.started()) << c.path;
    int status = -1;
    ASSERT_TRUE(program.waitExit(2.0 * slow, status)) << c.name << " still runs after 2 s";
    EXPECT_EQ(status, 1) << c.name << " without a display";
    EXPECT_EQ(fileText(errPath), says) << c.name << " on standard error";
}

INSTANTIATE_TEST_SUITE_P(Programs, WithoutDisplayTest, testing::ValuesIn(noScreens),
                         [](const testing::TestParamInfo<NoScreen>& info) {
                             return std::string(info.param.name);
                         });

// Losing the display is an ordinary end: one line naming it, status 1, the
// program ending by itself, whichever way the connection broke.
enum class Loss { serverEnds, windowKilled };
// name labels the test and its output file, while program is the word the error line starts with.
// They differ because one program appears in several cases.
struct LostCase {
    const char* name;
    const char* program;
    const char* path;
    Loss loss;
};
const LostCase lostCases[] = {
    {"arena_ServerEnds", "arena", ARENA_PROGRAM, Loss::serverEnds},
    {"arena_WindowKilled", "arena", ARENA_PROGRAM, Loss::windowKilled},
    {"arena_lockcam_ServerEnds", "arena_lockcam", ARENA_LOCKCAM_PROGRAM, Loss::serverEnds},
    {"fountain_ServerEnds", "fountain", FOUNTAIN_PROGRAM, Loss::serverEnds},
    {"fountain_WindowKilled", "fountain", FOUNTAIN_PROGRAM, Loss::windowKilled},
};

void PrintTo(const LostCase& c, std::ostream* os) {
    *os << c.name;
}

class LostDisplayTest : public testing::TestWithParam<LostCase> {};

TEST_P(LostDisplayTest, OneLineAndStatusOne) {
    const LostCase& c = GetParam();
    XServer x(800, 600);
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    const std::string errPath = shotPath(std::string(c.name) + "-lost.stderr");
    Program program(c.path, x.name(), errPath);
    const unsigned long window = x.waitForWindow(10 * slow);
    ASSERT_NE(window, 0u) << "no window appeared";
    e2e::sleepSeconds(0.3);  // into its frames
    const std::string display = x.name();
    if (c.loss == Loss::serverEnds) {
        x.kill();
    } else {
        ASSERT_TRUE(x.xdotool("windowkill " + std::to_string(window))) << "xdotool windowkill";
    }
    int status = -1;
    ASSERT_TRUE(program.waitExit(5.0 * slow, status)) << c.name << " still runs 5 s later";
    EXPECT_EQ(status, 1) << "exit status (134 is an abort)";
    EXPECT_EQ(fileText(errPath), std::string(c.program) + ": lost the display " + display + "\n")
        << "standard error";
}

INSTANTIATE_TEST_SUITE_P(Ways, LostDisplayTest, testing::ValuesIn(lostCases),
                         [](const testing::TestParamInfo<LostCase>& info) {
                             return std::string(info.param.name);
                         });

// Fifty-one Alt+Enter in two seconds: the window thread keeps reading keys
// through the burst, and the game ends in the mode the last press asked for
// (the window, from full screen). An Escape held for 0.3 s in the middle of
// a burst still ends the game within a second of its release.
TEST(AltEnterBurstTest, EndsInTheModeOfTheLastPress) {
    XServer x(1024, 768);
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    Program program(ARENA_PROGRAM, x.name(), shotPath("arena-burst.stderr"));
    const unsigned long window = x.waitForWindow(10 * slow);
    ASSERT_NE(window, 0u) << "no window appeared";
    x.focus(window);
    waitForArena(x, {0, 0, 1.6}, 10 * slow);
    ASSERT_TRUE(x.xdotool("key --delay 40 " + [] {
        std::string keys;
        for (int i = 0; i < 51; ++i)
            keys += " alt+Return";
        return keys;
    }()));
    int wx = 0, wy = 0, ww = 0, wh = 0;
    const double end = e2e::nowSeconds() + 2.0 * slow;
    bool windowed = false;
    while (!windowed && e2e::nowSeconds() < end) {
        const unsigned long w = x.waitForWindow(1.0);
        windowed = w != 0 && x.geometry(w, wx, wy, ww, wh) && wx == 192 && wy == 144 && ww == 640 &&
                   wh == 480;
        e2e::sleepSeconds(0.05);
    }
    EXPECT_TRUE(windowed) << "after an odd number of presses the game should be in a centred "
                             "640x480 window; it is "
                          << ww << "x" << wh << " at " << wx << "," << wy;
    e2e::sleepSeconds(0.5);
    EXPECT_TRUE(x.geometry(x.waitForWindow(1.0), wx, wy, ww, wh) && ww == 640 && wh == 480)
        << "the window switched again after the burst";
}

TEST(AltEnterBurstTest, EscapeHeldDuringABurstEndsTheGame) {
    XServer x(1024, 768);
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    Program program(ARENA_PROGRAM, x.name(), shotPath("arena-burst-escape.stderr"));
    const unsigned long window = x.waitForWindow(10 * slow);
    ASSERT_NE(window, 0u) << "no window appeared";
    x.focus(window);
    waitForArena(x, {0, 0, 1.6}, 10 * slow);
    // Twenty-five presses, Escape held for 0.3 s, twenty-five more.
    std::string keys = "key --delay 40";
    for (int i = 0; i < 25; ++i)
        keys += " alt+Return";
    keys += " keydown Escape sleep 0.3 keyup Escape key --delay 40";
    for (int i = 0; i < 25; ++i)
        keys += " alt+Return";
    const double start = e2e::nowSeconds();
    std::thread presser([&] { x.xdotool(keys); });
    int status = -1;
    const bool ended = program.waitExit(6.0 * slow, status);
    const double endedAt = e2e::nowSeconds();
    presser.join();
    ASSERT_TRUE(ended) << "Escape held for 0.3 s during the burst did not end the game";
    // Escape went up 0.3 s after the first 25 presses, about 1.3 s in.
    const double released = 25 * 0.04 + 0.3;
    EXPECT_LE(endedAt - start, released + 1.0 * slow + 0.3)
        << "the game ended " << endedAt - start << " s after the burst began";
    EXPECT_EQ(status, 0) << errorsOf("arena-burst-escape");
}

}  // namespace
