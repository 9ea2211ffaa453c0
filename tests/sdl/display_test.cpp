// The SDL2 backend in a real X server: what a page shows reaches the window,
// real key events reach keyDown, full screen scales, and a close request or
// Ctrl+C ends the program with status 0. The X server is the one the test
// command starts; the picture is read back from it, not from SDL.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "../x_displays.h"
#include "facility/facility.h"
#include "x_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// POSIX leaves it to the program to declare this. The spawned children get it as their
// environment, so they open their windows on the same X server as the tests.
extern char** environ;

namespace {

using namespace sdl_tests;

// Colours without alpha, as Shot::at returns them; the drawing calls add 0xFF000000 for an opaque
// pixel.
constexpr std::uint32_t black = 0x000000;
constexpr std::uint32_t red = 0xFF0000;
constexpr std::uint32_t green = 0x00FF00;
constexpr std::uint32_t blue = 0x0000FF;
constexpr std::uint32_t white = 0xFFFFFF;
constexpr std::uint32_t yellow = 0xFFFF00;

// A copy of the whole X screen at the moment of construction. It does not follow later changes, so
// a wait has to take a new Shot on each look. The object owns the image and frees it once, which
// is why it cannot be copied. If the grab fails, `image` is null and at() must not be called.
struct Shot {
    XImage* image = nullptr;
    Shot() {
        XWindowAttributes a;
        XGetWindowAttributes(xDisplay(), rootWindow(), &a);
        image = XGetImage(xDisplay(), rootWindow(), 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    }
    ~Shot() {
        if (image != nullptr) XDestroyImage(image);
    }
    Shot(const Shot&) = delete;
    Shot& operator=(const Shot&) = delete;
    std::uint32_t at(int x, int y) const {
        // XGetPixel returns an unsigned long; the mask leaves the 24 colour bits, so the result
        // compares equal to the constants above.
        return static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
    }
};

std::string hex(std::uint32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "%06X", c);
    return text;
}

// Key events go to the window with the focus. XSync returns once the server has handled the
// request, so a key sent right afterwards by another client, such as xdotool, already finds the
// new focus.
void focus(Window w) {
    XSetInputFocus(xDisplay(), w, RevertToPointerRoot, CurrentTime);
    XSync(xDisplay(), False);
}

// A failed ASSERT leaves only this helper: the failure is recorded, but the calling test goes on
// with its next line.
void xdotool(const std::string& arguments) {
    const std::string command = "xdotool " + arguments;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Goes through the 128 scan codes, so a test can tell that a key press set its own code and no
// other.
int heldCount() {
    int held = 0;
    for (int code = 0; code < 128; ++code)
        held += facility::keyDown(code) != 0;
    return held;
}

// A screen opened in a window on the X server of the test command.
class WindowedScreenTest : public testing::Test {
  protected:
    static constexpr int width = 640, height = 480;
    Window window = 0;
    int left = 0, top = 0;

    void SetUp() override {
        ASSERT_NE(xDisplay(), nullptr) << "the test command must start an X server";
        ASSERT_EQ(facility::openScreen(width, height, 32, 2, 0, 0), 0) << "window should open";
        // The lambda stores the window as it tests it, so `window` holds the id found by the look
        // that succeeded. Zero means that no window was found yet.
        ASSERT_TRUE(waitUntil([&] { return (window = windowOf(getpid())) != 0; }))
            << "no mapped window carries our pid";
        Window child;
        // Gives the place of the window's inner corner on the root window, whatever frame it may
        // sit in. Page pixel (x, y) is then at (left + x, top + y) in a Shot.
        XTranslateCoordinates(xDisplay(), window, rootWindow(), 0, 0, &left, &top, &child);
        focus(window);
    }
    void TearDown() override { facility::closeScreen(); }

    // Waits until page pixel (x, y) shows `colour` on the X screen.
    bool shows(int x, int y, std::uint32_t colour) {
        // Takes a new Shot on each look. The result is false if the colour did not appear before
        // the wait ran out, so callers have to check it.
        return waitUntil([&] { return Shot().at(left + x, top + y) == colour; });
    }
};

TEST_F(WindowedScreenTest, OpensCentredAtItsInnerSize) {
    XWindowAttributes a, root;
    XGetWindowAttributes(xDisplay(), window, &a);
    XGetWindowAttributes(xDisplay(), rootWindow(), &root);
    EXPECT_EQ(a.width, width) << "inner width";
    EXPECT_EQ(a.height, height) << "inner height";
    EXPECT_EQ(left, (root.width - width) / 2) << "centred across";
    EXPECT_EQ(top, (root.height - height) / 2) << "centred down";
}

TEST_F(WindowedScreenTest, ANewlyVisiblePageReachesTheWindowWhole) {
    // The first number is the page drawn on, the second the page shown. The drawing below goes to
    // page 1 while page 0 stays on the screen, until setPages(1, 1) shows it.
    facility::setPages(1, 0);
    facility::drawPixel(0, 0, 0xFF000000u | red);
    facility::drawPixel(width - 1, 0, 0xFF000000u | green);
    facility::drawPixel(0, height - 1, 0xFF000000u | blue);
    facility::drawPixel(width - 1, height - 1, 0x00FFFFFFu);  // alpha is not shown
    facility::drawLine(10, 240, 629, 240, 0xFF000000u | yellow);
    // That something does not appear cannot be waited for, so the test gives a wrong update 50 ms
    // to reach the screen and then looks once.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(hex(Shot().at(left, top)), hex(black))
        << "a page that is not visible must not be shown";

    facility::setPages(1, 1);
    ASSERT_TRUE(shows(0, 0, red)) << "top-left pixel after the page became visible";
    // One picture, taken as soon as the first corner is right, serves the checks below. A page
    // that arrived in parts would fail at another corner or at the line.
    Shot shot;
    EXPECT_EQ(hex(shot.at(left + width - 1, top)), hex(green)) << "top-right pixel";
    EXPECT_EQ(hex(shot.at(left, top + height - 1)), hex(blue)) << "bottom-left pixel";
    EXPECT_EQ(hex(shot.at(left + width - 1, top + height - 1)), hex(white)) << "bottom-right pixel";
    EXPECT_EQ(hex(shot.at(left + 320, top + 240)), hex(yellow)) << "middle of the line";
    EXPECT_EQ(hex(shot.at(left + 320, top + 239)), hex(black)) << "the line is one pixel wide";
    EXPECT_EQ(hex(shot.at(left - 1, top)), hex(black)) << "nothing left of the window";
}

TEST_F(WindowedScreenTest, RowsDrawnOnTheVisiblePageReachTheWindow) {
    // Row 100 has to be seen black first, so that the green found later must come from the line
    // drawn below.
    ASSERT_TRUE(shows(100, 100, black));
    facility::lockScreen();
    // The two lines are the first and last rows changed under the lock. An update that covers only
    // the changed rows has to include both ends, and one row too few at either end would lose a
    // line.
    facility::drawLine(0, 100, 639, 100, 0xFF000000u | green);
    facility::drawLine(0, 400, 639, 400, 0xFF000000u | blue);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(hex(Shot().at(left + 100, top + 100)), hex(black)) << "nothing is shown while locked";
    facility::unlockScreen(-1, -1);
    EXPECT_TRUE(shows(100, 100, green)) << "first changed row";
    // No second wait: once the green row is on the screen, the blue one must be there too, since
    // both were released by the same unlock.
    EXPECT_EQ(hex(Shot().at(left + 100, top + 400)), hex(blue)) << "last changed row";

    // Drawn without the lock, so this pixel has to reach the window with no unlock to send it.
    facility::drawPixel(5, 300, 0xFF000000u | red);
    EXPECT_TRUE(shows(5, 300, red)) << "one pixel on the visible page";
}

struct KeyCase {
    const char* name;
    const char* keysym;  // as xdotool names it
    // The number that keyDown takes. Keypad 8 shares 72 with Up, and keypad 4 shares 75 with Left.
    int code;
};

const KeyCase keyCases[] = {
    {"Escape", "Escape", 1},  {"Digit1", "1", 2},         {"Digit2", "2", 3},
    {"LetterA", "a", 30},     {"LetterM", "m", 50},       {"Space", "space", 57},
    {"Up", "Up", 72},         {"Left", "Left", 75},       {"Right", "Right", 77},
    {"Keypad8", "KP_Up", 72}, {"Keypad4", "KP_Left", 75},
};

// GoogleTest finds this by argument type and prints the name in its messages in place of the raw
// bytes of the struct.
void PrintTo(const KeyCase& c, std::ostream* out) {
    *out << c.name;
}

// WindowedScreenTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class RealKeyTest : public WindowedScreenTest, public testing::WithParamInterface<KeyCase> {};

TEST_P(RealKeyTest, IsDownExactlyWhileHeld) {
    const KeyCase& c = GetParam();
    // Starts from no key down, or the count of one taken below would prove nothing about this key.
    ASSERT_TRUE(waitUntil([] { return heldCount() == 0; })) << "a key was left down";
    xdotool(std::string("keydown ") + c.keysym);
    const bool seen = waitUntil([&] { return facility::keyDown(c.code) == -1; });
    const int held = heldCount();
    // Released before the first ASSERT that could end the test, so a failure does not leave the
    // key held in the X server for the tests that follow.
    xdotool(std::string("keyup ") + c.keysym);
    ASSERT_TRUE(seen) << c.keysym << " should read as scan code " << c.code;
    EXPECT_EQ(held, 1) << "only " << c.code << " should be down";
    EXPECT_TRUE(waitUntil([&] { return facility::keyDown(c.code) == 0; }))
        << c.keysym << " released";
}

INSTANTIATE_TEST_SUITE_P(Keys, RealKeyTest, testing::ValuesIn(keyCases),
                         [](const testing::TestParamInfo<KeyCase>& info) {
                             // This becomes part of the test's name, so each case needs a name of
                             // its own made of letters, digits or underscores.
                             return std::string(info.param.name);
                         });

TEST_F(WindowedScreenTest, LosingFocusReleasesEveryKey) {
    xdotool("keydown a");
    const bool held = waitUntil([] { return facility::keyDown(30) == -1; });
    // A is still held when the focus moves, and its release is sent only after the checks. The key
    // therefore has to read as up because of the lost focus, not because of a key event.
    focus(rootWindow());
    const bool released = waitUntil([] { return facility::keyDown(30) == 0; });
    xdotool("keyup a");
    EXPECT_TRUE(held) << "A should be down while the window has the focus";
    EXPECT_TRUE(released) << "A still held but the window lost the focus";
}

// Waits in sleepMs(-1) while xdotool presses a key 200 ms later; returns
// how long the wait took.
double waitForPressAfter200Ms(const char* key) {
    // The press comes from a second thread because this one is blocked in sleepMs(-1) until a key
    // arrives.
    std::thread presser([key] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const std::string command =
            std::string("xdotool keydown ") + key + " sleep 0.05 keyup " + key;
        std::system(command.c_str());
    });
    // The clock starts after the thread does, so the time measured can come out a little under 200
    // ms. The callers ask only for more than 0.1 s.
    const auto start = Clock::now();
    facility::sleepMs(-1);
    const double waited = std::chrono::duration<double>(Clock::now() - start).count();
    // Also waits for xdotool to release the key, so the next step starts with it up. A thread that
    // is still joinable when destroyed would end the whole program.
    presser.join();
    return waited;
}

TEST_F(WindowedScreenTest, WaitingForAKeyEndsOnARealPress) {
    xdotool("keydown b sleep 0.05 keyup b");
    facility::sleepMs(-1);  // the press above is pending: returns at once
    // This also shows that the wait before it used up the press of b: had that press still been
    // pending, this wait would have ended at once.
    EXPECT_GT(waitForPressAfter200Ms("c"), 0.1)
        << "sleepMs(-1) returned before the key was pressed";

    // A program may wait for a key in the middle of a frame.
    facility::lockScreen();
    EXPECT_GT(waitForPressAfter200Ms("d"), 0.1) << "holding the lock, it returned too early";
    facility::unlockScreen(-1, -1);
}

// A 16:10 picture on the 4:3 X screen: scaled to the full width, bars above
// and below.
class FullScreenTest : public testing::Test {
  protected:
    static constexpr int width = 640, height = 400;
    int screenW = 0, screenH = 0;
    int viewTop = 0, viewHeight = 0;

    // Four different quarters, so a picture that is flipped or shifted shows. The top-left one
    // alternates red and yellow by column, the finest detail a page can hold across, to reveal
    // blending when it is scaled.
    static std::uint32_t patternAt(int x, int y) {
        if (x < width / 2 && y < height / 2) return x % 2 == 0 ? red : yellow;
        if (y < height / 2) return green;
        return x < width / 2 ? blue : white;
    }

    void SetUp() override {
        ASSERT_NE(xDisplay(), nullptr) << "the test command must start an X server";
        XWindowAttributes root;
        XGetWindowAttributes(xDisplay(), rootWindow(), &root);
        screenW = root.width;
        screenH = root.height;
        // On a 1024 x 768 screen the view is 1024 * 400 / 640 = 640 rows high and starts at row
        // 64. Multiplying before dividing keeps the integer result exact there.
        viewHeight = screenW * height / width;
        viewTop = (screenH - viewHeight) / 2;
        ASSERT_EQ(facility::openScreen(width, height, 32, 2, 1, 0), 0) << "full screen";
        facility::lockScreen();  // shown whole, never half-drawn
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                facility::drawPixel(x, y, 0xFF000000u | patternAt(x, y));
            }
        }
        facility::unlockScreen(-1, -1);
        Window w = 0;
        ASSERT_TRUE(waitUntil([&] { return (w = windowOf(getpid())) != 0; }));
        focus(w);
    }
    void TearDown() override { facility::closeScreen(); }
};

TEST_F(FullScreenTest, FillsTheDisplayWithAspectKeptAndCrispPixels) {
    // The page was drawn under one lock, so once its first pixel is on the screen the rest can be
    // judged from a single picture.
    ASSERT_TRUE(waitUntil([&] { return Shot().at(0, viewTop) == red; }))
        << "page pixel (0, 0) at the top-left of the scaled view";
    Shot shot;
    EXPECT_EQ(hex(shot.at(screenW - 1, viewTop + viewHeight - 1)), hex(white))
        << "bottom-right pixel";
    EXPECT_EQ(hex(shot.at(screenW / 2, 0)), hex(black)) << "bar above";
    EXPECT_EQ(hex(shot.at(screenW / 2, viewTop - 1)), hex(black)) << "bar above, last row";
    // The first row under the view, row 704 on a screen of 1024 x 768, where the view takes rows
    // 64 to 703.
    EXPECT_EQ(hex(shot.at(screenW / 2, viewTop + viewHeight)), hex(black)) << "bar below";
    EXPECT_EQ(hex(shot.at(screenW * 3 / 4, viewTop + viewHeight / 4)), hex(green))
        << "top-right quarter";
    EXPECT_EQ(hex(shot.at(screenW / 4, viewTop + viewHeight * 3 / 4)), hex(blue))
        << "bottom-left quarter";
    // Counts over the striped quarter of the view. At 1.6 screen pixels to a page pixel the
    // stripes come out one or two columns wide, and a scaler that interpolates would put mixed
    // colours between them.
    int blended = 0, reds = 0, yellows = 0;
    for (int y = viewTop; y < viewTop + viewHeight / 2; ++y) {
        for (int x = 0; x < screenW / 2; ++x) {
            const std::uint32_t c = shot.at(x, y);
            reds += c == red;
            yellows += c == yellow;
            blended += c != red && c != yellow;
        }
    }
    EXPECT_EQ(blended, 0) << "nearest-neighbour scaling shows only the page's own colours";
    EXPECT_GT(reds, 0) << "the 1-pixel stripes survive scaling";
    EXPECT_GT(yellows, 0) << "the 1-pixel stripes survive scaling";
}

TEST_F(FullScreenTest, AltEnterSwitchesToACentredWindowAndBack) {
    ASSERT_TRUE(waitUntil([&] { return Shot().at(0, viewTop) == red; })) << "full screen first";
    const int left = (screenW - width) / 2, top = (screenH - height) / 2;
    xdotool("key alt+Return");
    EXPECT_TRUE(waitUntil([&] {
        // The four pixels come from one picture, so they belong to the same moment. Red next to
        // yellow shows the window unscaled, and black just left of it shows that it no longer
        // fills the screen.
        Shot s;
        return s.at(left, top) == red && s.at(left + 1, top) == yellow &&
               s.at(left + width - 1, top + height - 1) == white && s.at(left - 1, top) == black;
    })) << "a "
        << width << "x" << height << " window at the centre, pixel for pixel";
    // This spot was red at full screen, so black here means that the old picture is gone.
    EXPECT_EQ(hex(Shot().at(0, viewTop)), hex(black)) << "nothing outside the window";

    xdotool("key alt+Return");
    EXPECT_TRUE(waitUntil([&] {
        Shot s;
        return s.at(0, viewTop) == red && s.at(screenW - 1, viewTop + viewHeight - 1) == white;
    })) << "back to full screen";
}

// The X screen whole, as 0xRRGGBB.
std::vector<std::uint32_t> screenPixels() {
    Shot shot;
    std::vector<std::uint32_t> pixels;
    // An empty result stands for a failed grab. settledScreen finds no lit pixel in it, so such a
    // look never counts as a settled picture.
    if (shot.image == nullptr) return pixels;
    pixels.reserve(std::size_t(shot.image->width) * shot.image->height);
    for (int y = 0; y < shot.image->height; ++y)
        for (int x = 0; x < shot.image->width; ++x)
            pixels.push_back(shot.at(x, y));
    return pixels;
}

// The picture on screen once it stops changing: the same in five looks
// 100 ms apart, and not all black, since a presenter that is still starting
// (a software rasteriser on a loaded machine) shows nothing for a while.
std::vector<std::uint32_t> settledScreen() {
    std::vector<std::uint32_t> last = screenPixels(), now;
    const auto until = Clock::now() + std::chrono::seconds(10);
    int same = 0;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        now = screenPixels();
        const bool shown =
            std::any_of(now.begin(), now.end(), [](std::uint32_t p) { return p != 0; });
        // Counts the looks that equal the one before. Four in a row make five equal pictures, and
        // a change or an all-black screen starts the count again.
        same = now == last && shown ? same + 1 : 0;
        // After ten seconds the latest picture is returned even if it is still changing or black,
        // so the caller's comparison has to judge it.
        if (same == 4 || Clock::now() > until) return now;
        last = std::move(now);
    }
}

// A picture with detail in every pixel, so that one pixel out of place or
// scaled differently shows.
std::uint32_t detailAt(int x, int y) {
    // Unsigned arithmetic, so the products wrap in a defined way and parent and child compute the
    // same picture. At (0, 0) the hash is 0 and the pixel plain black, so that pixel alone cannot
    // tell the picture from an empty screen.
    const std::uint32_t h = std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u;
    // The shift keeps the upper 24 bits of the product as the colour, and the alpha is set apart
    // from them. Compare with a Shot only after masking with 0xFFFFFF.
    return 0xFF000000u | (h * 2654435761u >> 8);
}

// Whether the top-level window of process `pid` has this geometry now.
bool windowIs(pid_t pid, int x, int y, int w, int h) {
    const Window window = windowOf(pid);
    if (window == 0) return false;
    XWindowAttributes a;
    if (!XGetWindowAttributes(xDisplay(), window, &a)) return false;
    int left = 0, top = 0;
    Window child;
    // The x and y in the attributes are relative to the parent window, which may be a frame, so
    // the place on the screen is asked for separately.
    XTranslateCoordinates(xDisplay(), window, rootWindow(), 0, 0, &left, &top, &child);
    return left == x && top == y && a.width == w && a.height == h;
}

// A child that opens the screen on one presenter: this binary started with
// --presenter RENDER, told what to do next on its standard input. A child,
// because the system's OpenGL libraries keep memory to the end that the
// leak checker would hold against the test; it is killed, never asked to
// exit.
class PresenterChild {
  public:
    explicit PresenterChild(const char* render) {
        int in[2], out[2];
        // On this return pid_ is still -1, which sessionOn takes as a screen that did not open.
        if (pipe(in) != 0 || pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child reads its words from one pipe as standard input and answers on the other as
        // standard output. It closes its copies of the parent's ends; with in[1] left open in the
        // child, its input would never end.
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        // The running binary itself, so that main in the child sees the flag. The strings are
        // writable arrays because argv takes pointers to non-const char.
        char self[] = "/proc/self/exe";
        char flag[] = "--presenter";
        std::string mode = render;
        char* argv[] = {self, flag, mode.data(), nullptr};
        // The error comes back as the return value, and pid_ is then not to be relied on, so it is
        // set back to -1 for the destructor.
        if (posix_spawn(&pid_, self, &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent must give up the child's ends. With out[1] still open here, ask() would block
        // for ever if the child died, instead of reading the end of the pipe.
        close(in[0]);
        close(out[1]);
        to_ = in[1];
        from_ = out[0];
    }
    ~PresenterChild() {
        // The check matters: kill with a pid of -1 would signal every process this user may
        // signal. The waitpid then reaps the child so that it does not stay as a zombie.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(to_);
        close(from_);
    }
    PresenterChild(const PresenterChild&) = delete;
    PresenterChild& operator=(const PresenterChild&) = delete;

    pid_t pid() const { return pid_; }
    // Sends a word (or none) and returns the line the child answers.
    std::string ask(const char* word) {
        // Null only reads, for the "ready" line that the child prints without being asked.
        if (word != nullptr) {
            const std::string line = std::string(word) + "\n";
            if (write(to_, line.data(), line.size()) != ssize_t(line.size())) return "";
        }
        std::string answer;
        char c = 0;
        // One byte at a time, so nothing after the newline is taken from the next answer. If the
        // child is gone the loop ends and the answer is empty or cut short, which does not match
        // the word expected.
        while (read(from_, &c, 1) == 1 && c != '\n')
            answer += c;
        return answer;
    }

  private:
    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
};

// The child's side: the detailed picture at full screen, then a few pixels
// more when told "draw".
int runPresenter(const char* render) {
    setenv("FACILITY_RENDER", render, 1);
    if (facility::openScreen(640, 480, 32, 2, 1, 0) != 0) return 2;
    facility::lockScreen();
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            facility::drawPixel(x, y, detailAt(x, y));
    facility::unlockScreen(-1, -1);
    std::printf("ready\n");
    // Standard output is a pipe here and so fully buffered; without the flush the parent would
    // wait for a line that never leaves the child.
    std::fflush(stdout);
    char word[16];
    // One "done" goes back for each line read, whatever the word, and the end of input ends the
    // child. A word has to fit the buffer with its newline, or it would be answered more than
    // once.
    while (std::fgets(word, sizeof word, stdin) != nullptr) {
        if (std::strcmp(word, "draw\n") == 0) {
            // Drawn on the visible page without the lock, far apart and up to the last pixel, so
            // that partial updates in different places are tried.
            facility::drawLine(3, 7, 500, 300, 0xFFFF0000u);
            facility::drawPixel(639, 479, 0xFF00FF00u);
            facility::drawText(100, 400, "changed", 0xFF0000FFu);
        }
        std::printf("done\n");
        std::fflush(stdout);
    }
    return 0;
}

// The X screen at each step of one session on a presenter: full screen,
// Alt+Enter to the window, an expose, Alt+Enter back, then a few pixels
// drawn on the visible page.
std::vector<std::vector<std::uint32_t>> sessionOn(const char* render, std::string& failure) {
    // A complete run gives five pictures. A step that goes wrong later sets `failure` but the
    // session goes on, so the caller has to check `failure` before it trusts the pictures.
    std::vector<std::vector<std::uint32_t>> steps;
    PresenterChild child(render);
    if (child.pid() <= 0 || child.ask(nullptr) != "ready") {
        failure = "the screen did not open";
        return steps;
    }
    const pid_t pid = child.pid();
    XWindowAttributes root;
    XGetWindowAttributes(xDisplay(), rootWindow(), &root);
    Window w = 0;
    if (!waitUntil([&] { return (w = windowOf(pid)) != 0; })) failure = "no window";
    focus(w);
    steps.push_back(settledScreen());

    const int left = (root.width - 640) / 2, top = (root.height - 480) / 2;
    std::system("xdotool key alt+Return");
    // The key press is judged by what it does: the window must have the new place and size within
    // three seconds.
    if (!waitUntil([&] { return windowIs(pid, left, top, 640, 480); }, 3.0))
        failure = "Alt+Enter gave no centred window";
    focus(windowOf(pid));
    steps.push_back(settledScreen());

    // A window of another client over ours, then gone: ours is exposed.
    const Window cover = XCreateSimpleWindow(xDisplay(), rootWindow(), left + 100, top + 100, 200,
                                             150, 0, 0, 0xFFFFFF);
    XSetWindowAttributes over;
    // Keeps a window manager from moving or framing the cover, so it lies inside our window. It
    // has to be set before the window is mapped.
    over.override_redirect = True;
    XChangeWindowAttributes(xDisplay(), cover, CWOverrideRedirect, &over);
    XMapRaised(xDisplay(), cover);
    XSync(xDisplay(), False);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    XDestroyWindow(xDisplay(), cover);
    XSync(xDisplay(), False);
    steps.push_back(settledScreen());

    focus(windowOf(pid));
    std::system("xdotool key alt+Return");
    if (!waitUntil([&] { return windowIs(pid, 0, 0, root.width, root.height); }, 3.0))
        failure = "the second Alt+Enter did not go back to full screen";
    steps.push_back(settledScreen());

    // The answer arrives after the drawing calls have returned, so the wait for a settled screen
    // begins with the new pixels already drawn.
    if (child.ask("draw") != "done") failure = "the child did not draw";
    steps.push_back(settledScreen());
    return steps;
}

// Both presenters show the same picture, pixel for pixel, whatever happens
// to the window. On a machine without a GPU the GPU presenter runs on a
// software rasteriser, which draws the same as a GPU would.
TEST(PresentersTest, GpuAndSurfaceShowTheSamePixels) {
    ASSERT_NE(xDisplay(), nullptr) << "the test command must start an X server";
    std::string surfaceFailure, gpuFailure;
    // The sessions run one after the other. Each child is killed when sessionOn returns, so the
    // two never compete for the screen or the focus.
    const auto surface = sessionOn("surface", surfaceFailure);
    ASSERT_EQ(surfaceFailure, "") << "surface presenter";
    const auto gpu = sessionOn("gpu", gpuFailure);
    ASSERT_EQ(gpuFailure, "") << "GPU presenter";
    const char* steps[] = {"full screen", "window after Alt+Enter", "window after an expose",
                           "full screen after Alt+Enter", "a few pixels drawn"};
    // Checked before anything is indexed, since the code below reads fixed steps of both sessions.
    ASSERT_EQ(surface.size(), std::size(steps));
    ASSERT_EQ(gpu.size(), std::size(steps));
    XWindowAttributes root;
    XGetWindowAttributes(xDisplay(), rootWindow(), &root);
    if (root.width == 1024 && root.height == 768) {
        // The 4:3 picture fills this 4:3 screen, 1.6 screen pixels to a
        // picture pixel: screen column 2 shows picture column 1.
        EXPECT_EQ(hex(surface[0][2]), hex(detailAt(1, 0) & 0xFFFFFF))
            << "picture pixel (1, 0) at screen pixel (2, 0)";
    }
    for (std::size_t step = 0; step < std::size(steps); ++step) {
        ASSERT_EQ(surface[step].size(), gpu[step].size()) << steps[step];
        int differ = 0, firstX = -1, firstY = -1;
        for (std::size_t i = 0; i < surface[step].size(); ++i) {
            if (surface[step][i] == gpu[step][i]) continue;
            // Only the first difference sets the position. The index runs along rows of the whole
            // screen, so on one 1024 wide, index 1030 is (6, 1).
            if (differ++ == 0) {
                firstX = int(i % root.width);
                firstY = int(i / root.width);
            }
        }
        EXPECT_EQ(differ, 0) << steps[step] << ": " << differ
                             << " screen pixels differ, the first at (" << firstX << ", " << firstY
                             << ")";
    }
    for (const auto* session : {&surface, &gpu}) {
        EXPECT_TRUE((*session)[2] == (*session)[1])
            << (session == &surface ? "surface" : "GPU")
            << " presenter: the window after the expose differs from before the cover";
    }
    // Without this, a drawing that never showed would pass, as both sessions would still hold the
    // same old picture. One presenter is enough, since the loop above compares the other with it.
    EXPECT_NE(surface[3], surface[4]) << "the pixels drawn last reached the screen";
}

// An X server of a test's own at a given size, for the screens the test
// command's does not have; stopped with the object.
class OwnXServer {
  public:
    OwnXServer(int width, int height) {
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        std::string number;
        // A display number another server took first ends Xvfb with nothing
        // written: the next choice is tried.
        for (const std::string& choice : xdisplays::choices()) {
            int fds[2];
            if (pipe(fds) != 0) return;
            std::vector<std::string> args = {"Xvfb"};
            if (!choice.empty()) args.push_back(choice);
            args.insert(args.end(), {"-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                                     "-nolisten", "tcp"});
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addclose(&actions, fds[0]);
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
            if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0)
                pid_ = -1;
            posix_spawn_file_actions_destroy(&actions);
            close(fds[1]);
            char c = 0;
            while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
                number += c;
            close(fds[0]);
            if (!number.empty()) break;
            if (pid_ > 0) waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (number.empty()) return;
        name_ = ":" + number;
        display_ = XOpenDisplay(name_.c_str());
    }
    ~OwnXServer() {
        if (display_ != nullptr) XCloseDisplay(display_);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;

    Display* display() const { return display_; }
    const std::string& name() const { return name_; }

  private:
    pid_t pid_ = -1;
    std::string name_;
    Display* display_ = nullptr;
};

// The child's side of the scaling test: the detailed picture at this size,
// full screen, until it is killed.
int runScaled(const char* render, const char* size) {
    int width = 0, height = 0;
    // Takes the form "640x480", as the test builds it; anything else ends the child with status 2.
    if (std::sscanf(size, "%dx%d", &width, &height) != 2) return 2;
    setenv("FACILITY_RENDER", render, 1);
    setenv("FACILITY_SCALE", "integer", 1);
    if (facility::openScreen(width, height, 32, 2, 1, 0) != 0) return 2;
    facility::lockScreen();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            facility::drawPixel(x, y, detailAt(x, y));
    facility::unlockScreen(-1, -1);
    // Nothing leaves this loop, so the picture stays up for as long as the test needs to read it.
    for (;;)
        facility::sleepMs(1000);
}

struct WholeScale {
    const char* name;
    int screenWidth, screenHeight;
    int width, height;  // the picture
    // The largest whole number at which the picture fits both ways: 800 x 600 on 3840 x 2160 would
    // allow 4 across but only 3 down, so it is 3.
    int times;          // the whole number it is scaled by
};
const WholeScale wholeScales[] = {
    {"Arena1080p", 1920, 1080, 640, 480, 2},
    {"Fountain1080p", 1920, 1080, 800, 600, 1},
    {"Arena2160p", 3840, 2160, 640, 480, 4},
    {"Fountain2160p", 3840, 2160, 800, 600, 3},
};

void PrintTo(const WholeScale& c, std::ostream* os) {
    *os << c.name;
}

class WholeNumberScalingTest : public testing::TestWithParam<WholeScale> {};

// FACILITY_SCALE=integer: every picture pixel a k x k block, the view
// centred, black around, on both presenters, read back from the X server.
TEST_P(WholeNumberScalingTest, BlocksOfOneSizeCentredWithBlackAround) {
    const WholeScale& c = GetParam();
    OwnXServer server(c.screenWidth, c.screenHeight);
    ASSERT_NE(server.display(), nullptr) << "Xvfb did not start";
    const int viewW = c.width * c.times, viewH = c.height * c.times;
    // For 640 x 480 on 1920 x 1080 at 2 the view is 1280 x 960, with its corner at (320, 60).
    const int left = (c.screenWidth - viewW) / 2, top = (c.screenHeight - viewH) / 2;
    for (const char* render : {"surface", "gpu"}) {
        SCOPED_TRACE(render);
        std::vector<std::string> env;
        // The old DISPLAY is left out, not just followed by the new one, because with two entries
        // the child could find the wrong server first.
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::strncmp(*e, "DISPLAY=", 8) != 0) env.push_back(*e);
        }
        env.push_back("DISPLAY=" + server.name());
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        char self[] = "/proc/self/exe", flag[] = "--scaled";
        std::string mode = render, size = std::to_string(c.width) + "x" + std::to_string(c.height);
        char* argv[] = {self, flag, mode.data(), size.data(), nullptr};
        pid_t child = -1;
        ASSERT_EQ(posix_spawn(&child, self, nullptr, nullptr, argv, envp.data()), 0);

        // Judged once the picture has arrived whole: its last pixel shown.
        Display* x = server.display();
        // The root window of the test's own server; rootWindow() belongs to the other connection
        // and would show the wrong screen.
        const Window root = DefaultRootWindow(x);
        XImage* image = nullptr;
        // Captures `image` by reference, so it reads the latest grab both during the wait and in
        // the count below.
        auto pixel = [&](int sx, int sy) {
            return static_cast<std::uint32_t>(XGetPixel(image, sx, sy)) & 0xFFFFFF;
        };
        const std::uint32_t last = detailAt(c.width - 1, c.height - 1) & 0xFFFFFF;
        // The result is not looked at: if the picture never arrives, the last grab is still
        // counted below, and the message tells how many pixels are wrong and where.
        waitUntil(
            [&] {
                // Frees the grab of the previous look. The last one is kept for the count and
                // freed after it.
                if (image != nullptr) XDestroyImage(image);
                image = XGetImage(x, root, 0, 0, c.screenWidth, c.screenHeight, AllPlanes, ZPixmap);
                return image != nullptr && pixel(left + viewW - 1, top + viewH - 1) == last &&
                       pixel(left, top) == (detailAt(0, 0) & 0xFFFFFF);
            },
            10.0);
        // The image is a copy in this process and outlives the child. The child has to go before
        // the ASSERT below can leave the test, and before the next presenter opens on the same
        // server.
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        ASSERT_NE(image, nullptr);
        long wrong = 0;
        int firstX = -1, firstY = -1;
        for (int sy = 0; sy < c.screenHeight; ++sy) {
            for (int sx = 0; sx < c.screenWidth; ++sx) {
                const bool inside =
                    sx >= left && sx < left + viewW && sy >= top && sy < top + viewH;
                // Integer division maps a block to one picture pixel: with left 320 and a scale of
                // 2, screen columns 320 and 321 show picture column 0, and 322 shows column 1.
                const std::uint32_t want =
                    inside ? detailAt((sx - left) / c.times, (sy - top) / c.times) & 0xFFFFFF
                           : black;
                if (pixel(sx, sy) == want) continue;
                if (wrong++ == 0) firstX = sx, firstY = sy;
            }
        }
        XDestroyImage(image);
        EXPECT_EQ(wrong, 0) << wrong << " screen pixels differ from " << c.times << "x" << c.times
                            << " blocks at (" << left << ", " << top << "), the first at ("
                            << firstX << ", " << firstY << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, WholeNumberScalingTest, testing::ValuesIn(wholeScales),
                         [](const testing::TestParamInfo<WholeScale>& info) {
                             return std::string(info.param.name);
                         });

TEST(NoDisplayTest, OpenScreenFailsPromptly) {
    // Copied into a string because the pointer from getenv may not stay valid once the variable is
    // unset.
    const std::string display = std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "";
    unsetenv("DISPLAY");
    // SDL can also open its window on Wayland, so unsetting DISPLAY alone might still leave it a
    // display.
    unsetenv("WAYLAND_DISPLAY");
    const auto start = Clock::now();
    const int result = facility::openScreen(640, 480, 32, 2, 1, 0);
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    // Put back before the checks, so the tests that run later in this process find the X server
    // again.
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    EXPECT_NE(result, 0) << "no display, yet openScreen succeeded";
    EXPECT_LT(took, 2.0) << "openScreen should give up at once";
    EXPECT_EQ(facility::screenWidth(), 0) << "no screen after a failed open";
    EXPECT_EQ(facility::keyDown(1), 0) << "no keys without a window";
}

// The quit paths end the whole program, so they run in a child: this same
// binary started with --probe MODE.
int runProbe(const std::string& mode) {
    if (facility::openScreen(320, 200, 32, 2, 0, 0) != 0) return 2;
    std::printf("ready\n");
    std::fflush(stdout);
    if (mode == "wait") {
        facility::sleepMs(-1);
        return 3;  // only a quit should end the wait, and it exits with 0
    }
    // The lock is never given back, so the quit has to work while it is held.
    if (mode == "locked") facility::lockScreen();  // as a frame polls its keys
    // A limit of its own, so the probe does not run on for ever if the quit never reaches it.
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < until) {
        // Code 1 is Escape. This call is where the quit has to be noticed, and it must end the
        // program and not be reported as a key.
        if (facility::keyDown(1)) return 4;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 5;
}

enum class Ask { closeRequest, interrupt };

struct QuitCase {
    const char* name;
    const char* mode;  // "wait": in sleepMs(-1); "poll": calling keyDown only;
                       // "locked": the same, holding the screen lock
    Ask ask;
    // Asked the moment the window shows, while openScreen may still be
    // settling, instead of once it returned and the program is in its mode.
    bool atFirstSight = false;
};

const QuitCase quitCases[] = {
    {"CloseRequestWhileWaitingForAKey", "wait", Ask::closeRequest},
    {"CtrlCWhileWaitingForAKey", "wait", Ask::interrupt},
    {"CloseRequestWhilePollingKeys", "poll", Ask::closeRequest},
    {"CtrlCWhilePollingKeys", "poll", Ask::interrupt},
    {"CloseRequestWhileHoldingTheLock", "locked", Ask::closeRequest},
    {"CtrlCAsTheWindowShows", "poll", Ask::interrupt, true},
    {"CloseRequestAsTheWindowShows", "poll", Ask::closeRequest, true},
};

void PrintTo(const QuitCase& c, std::ostream* out) {
    *out << c.name;
}

class QuitTest : public testing::TestWithParam<QuitCase> {};

TEST_P(QuitTest, EndsTheProgramWithStatusZero) {
    const QuitCase& c = GetParam();
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char self[] = "/proc/self/exe";
    char probe[] = "--probe";
    std::string mode = c.mode;
    char* argv[] = {self, probe, mode.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, self, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (!c.atFirstSight) {
        char line[16] = {};
        const ssize_t got = read(out[0], line, sizeof line - 1);
        ASSERT_GT(got, 0) << "the probe did not open its screen";
        ASSERT_STREQ(line, "ready\n");
    }
    Window w = 0;
    // Before "ready" the probe may still be starting SDL: longer than a
    // window takes to show once the screen is open.
    ASSERT_TRUE(waitUntil([&] { return (w = windowOf(child)) != 0; }, c.atFirstSight ? 10.0 : 2.0))
        << "probe's window";
    if (!c.atFirstSight)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // into its wait

    if (c.ask == Ask::interrupt) {
        kill(child, SIGINT);
    } else {
        Display* d = xDisplay();
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, w, False, NoEventMask, &e);
        XFlush(d);
    }
    int status = 0;
    const bool ended = waitUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, 5.0);
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    close(out[0]);  // only now: "ready" into a closed pipe would end the probe
    ASSERT_TRUE(ended) << "the program did not end";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "exit status";
    EXPECT_TRUE(waitUntil([&] { return windowOf(child) == 0; })) << "window left behind";
}

INSTANTIATE_TEST_SUITE_P(Paths, QuitTest, testing::ValuesIn(quitCases),
                         [](const testing::TestParamInfo<QuitCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

int main(int argc, char** argv) {
    // The child modes are picked before GoogleTest sees the arguments, so a spawned copy does its
    // one job and never runs the tests, which would spawn copies again.
    if (argc == 3 && std::strcmp(argv[1], "--probe") == 0) return runProbe(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--presenter") == 0) return runPresenter(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "--scaled") == 0) return runScaled(argv[2], argv[3]);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
