// Watching sessions: a replay's --watch on an X server of its own, driven by
// real key events. The window's title says which frame is shown, and the
// window's pixels must be the page the replay dumps for that frame once the
// status the player shows after each change is gone; that status never
// reaches the picture itself.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <facility/facility.h>
#include <pictures/png.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../scratch_folder.h"
#include "run_program.h"
#include "session_format.h"
#include "x_session.h"

// After gtest: Xlib's macros (None, Status) would clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;

constexpr double slow = SANITIZED ? 3.0 : 1.0;
// How long the player shows its status after a change, and a margin.
constexpr double statusGone = 2.0 + 0.4;

struct Build {
    const char* name;
    const char* replay;
    const char* recorder;  // the build a session names
    int width;
    int height;
};

const Build arena{"arena", ARENA_REPLAY, "arena", 640, 480};
const Build lockcam{"arena_lockcam", ARENA_LOCKCAM_REPLAY, "arena_lockcam", 640, 480};
const Build fountain{"fountain", FOUNTAIN_REPLAY, "fountain", 800, 600};

// A session as a recording writes it; `extra` goes before the key runs.
std::string sessionText(const Build& b, const std::string& keys, const std::string& extra = "") {
    return session::format::headerLines(b.recorder, facility::randomGeneratorName(), 5) + extra +
           keys;
}

const std::string flying = "300 72 77\n100 57\n200 72 75 50\n600 72 57\n";  // 1200 frames

// The window's title, as the window manager would show it.
std::string titleOf(const e2e::XServer& x, unsigned long window) {
    Display* d = x.display();
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    const Atom name = XInternAtom(d, "_NET_WM_NAME", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(d, window, name, 0, 1024, False, utf8, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<char*>(data), count);
    }
    if (data != nullptr) XFree(data);
    return title;
}

// The shown frame in a title "arena_replay: frame 12 / 1200, ...", -1 for none.
int frameIn(const std::string& title) {
    const std::vector<std::string> m = sessions::search(title, ": frame ([0-9]+) / ");
    return m.empty() ? -1 : std::stoi(m[1]);
}

class WatchTest : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = tests::freshScratchFolder("sessions_watch_"); }
    void TearDown() override {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            sessions::waitFor(pid_, 5);
        }
        tests::dropScratchFolder(dir_);
    }
    std::string at(const std::string& name) const { return (dir_ / name).string(); }

    // Starts watching `session` in a window (or full screen) on `x`, F12's
    // pictures going to the test's folder; false when no window with a frame
    // in its title comes.
    bool startWatching(const e2e::XServer& x, const Build& b, const std::string& session,
                       bool windowed = true) {
        sessions::Run run;
        run.args = {"/usr/bin/env", "XDG_PICTURES_DIR=" + dir_.string(),
                    b.replay,       "--session",
                    session,        "--watch"};
        if (windowed) run.args.push_back("--window");
        run.display = x.name();
        pid_ = sessions::start(run, at("watch.out"), at("watch.err"));
        window_ = x.waitForWindow(10 * slow);
        if (window_ == 0) return false;
        x.focus(window_);
        return waitTitle(x, [](const std::string& t) { return frameIn(t) >= 0; });
    }

    bool waitTitle(const e2e::XServer& x, const std::function<bool(const std::string&)>& ok) {
        const double until = e2e::nowSeconds() + 5 * slow;
        while (e2e::nowSeconds() < until) {
            title_ = titleOf(x, window_);
            if (ok(title_)) return true;
            e2e::sleepSeconds(0.02);
        }
        return false;
    }

    // Presses `key` and waits for the title to show frame `frame`.
    void press(const e2e::XServer& x, const std::string& key, int frame) {
        ASSERT_TRUE(x.xdotool("key " + key)) << "xdotool key " << key;
        EXPECT_TRUE(waitTitle(x, [frame](const std::string& t) { return frameIn(t) == frame; }))
            << key << " should show frame " << frame << "; the title says '" << title_ << "'";
    }

    // The window's pixels now, once the display has had time to show the
    // frame the title names and the status over it is gone.
    std::vector<std::uint32_t> window(const e2e::XServer& x, const Build& b) {
        e2e::sleepSeconds(statusGone + 0.15 * slow);
        int wx = 0, wy = 0, ww = 0, wh = 0;
        EXPECT_TRUE(x.geometry(window_, wx, wy, ww, wh));
        EXPECT_EQ(ww, b.width) << "a window of the picture's size, 1:1";
        const e2e::Picture shot = e2e::screenshot(x);
        std::vector<std::uint32_t> pixels;
        for (int y = 0; y < b.height; ++y)
            for (int x0 = 0; x0 < b.width; ++x0)
                pixels.push_back(shot.at(wx + x0, wy + y));
        return pixels;
    }

    // The pages the replay dumps for `frames`, as 0xRRGGBB.
    std::vector<std::vector<std::uint32_t>> dumps(const Build& b, const std::string& session,
                                                  const std::vector<int>& frames) {
        sessions::Run run;
        run.args = {b.replay, "--session", session};
        for (std::size_t i = 0; i < frames.size(); ++i) {
            run.args.push_back("--dump");
            run.args.push_back(std::to_string(frames[i]) + ":" + at("d" + std::to_string(i)));
        }
        const sessions::Outcome o = sessions::runToEnd(run, dir_.string(), 60 * slow);
        EXPECT_EQ(o.status, 0) << o.err;
        std::vector<std::vector<std::uint32_t>> pages;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const std::string ppm = sessions::readFile(at("d" + std::to_string(i)));
            const std::string head =
                "P6\n" + std::to_string(b.width) + " " + std::to_string(b.height) + "\n255\n";
            std::vector<std::uint32_t> page;
            if (ppm.size() == head.size() + std::size_t(b.width) * b.height * 3) {
                for (std::size_t p = head.size(); p < ppm.size(); p += 3)
                    page.push_back(std::uint32_t(std::uint8_t(ppm[p])) << 16 |
                                   std::uint32_t(std::uint8_t(ppm[p + 1])) << 8 |
                                   std::uint8_t(ppm[p + 2]));
            }
            pages.push_back(page);
        }
        return pages;
    }

    static int differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
        if (a.size() != b.size()) return -1;
        int n = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            n += a[i] != b[i];
        return n;
    }

    fs::path dir_;
    pid_t pid_ = -1;
    unsigned long window_ = 0;
    std::string title_;
};

class WatchBuildsTest : public WatchTest, public ::testing::WithParamInterface<Build> {};

// Pause, then step on and back: each picture is the page of its frame.
TEST_P(WatchBuildsTest, PauseAndStepShowTheFramesPages) {
    const Build& b = GetParam();
    e2e::XServer x(1024, 768);
    ASSERT_TRUE(x.ok()) << "no Xvfb";
    const std::string session = at("s.session");
    std::ofstream(session) << sessionText(b, flying);
    ASSERT_TRUE(startWatching(x, b, session)) << "no window with a frame in its title";

    ASSERT_TRUE(x.xdotool("key space"));
    ASSERT_TRUE(
        waitTitle(x, [](const std::string& t) { return t.find(", paused") != std::string::npos; }))
        << "Space pauses: '" << title_ << "'";
    const int paused = frameIn(title_);
    EXPECT_TRUE(title_.find(std::string(b.name) + "_replay: frame ") == 0 &&
                title_.find(" / 1200, ") != std::string::npos &&
                title_.find(", 1x") != std::string::npos)
        << "the program, frame / total, time and speed: '" << title_ << "'";
    e2e::sleepSeconds(0.3 * slow);
    EXPECT_EQ(frameIn(titleOf(x, window_)), paused) << "paused, the frame stands";
    const auto atPause = window(x, b);
    press(x, "Right", paused + 1);
    press(x, "Right", paused + 2);
    press(x, "Right", paused + 3);
    const auto stepped = window(x, b);
    press(x, "Left", paused + 2);
    const auto back = window(x, b);

    const auto pages = dumps(b, session, {paused, paused + 3, paused + 2});
    EXPECT_EQ(differing(atPause, pages[0]), 0) << "the window at frame " << paused;
    EXPECT_EQ(differing(stepped, pages[1]), 0) << "the window at frame " << paused + 3;
    EXPECT_EQ(differing(back, pages[2]), 0) << "the window at frame " << paused + 2;

    ASSERT_TRUE(x.xdotool("key Escape"));
    EXPECT_EQ(sessions::waitFor(pid_, 5 * slow), 0) << "Escape ends, status 0";
    pid_ = -1;
}

INSTANTIATE_TEST_SUITE_P(Builds, WatchBuildsTest, testing::Values(arena, lockcam, fountain),
                         [](const auto& info) { return std::string(info.param.name); });

// Seeking, the speed and the end.
TEST_F(WatchTest, SeekSpeedAndTheEnd) {
    e2e::XServer x(1024, 768);
    ASSERT_TRUE(x.ok()) << "no Xvfb";
    const std::string session = at("s.session");
    std::ofstream(session) << sessionText(arena, flying);
    ASSERT_TRUE(startWatching(x, arena, session));
    ASSERT_TRUE(x.xdotool("key space"));
    ASSERT_TRUE(
        waitTitle(x, [](const std::string& t) { return t.find("paused") != std::string::npos; }));

    press(x, "End", 1200);
    EXPECT_NE(title_.find(", end"), std::string::npos) << title_;
    const auto end = window(x, arena);
    press(x, "Prior", 600);  // Page Up: 10 s back
    const auto back = window(x, arena);
    press(x, "Next", 1200);  // Page Down: 10 s on, cut to the end
    press(x, "Home", 0);
    const auto start = window(x, arena);
    int lit = 0;
    for (std::uint32_t p : start)
        lit += p != 0;
    EXPECT_EQ(lit, 0) << "frame 0: nothing drawn yet";

    ASSERT_TRUE(x.xdotool("key plus"));
    EXPECT_TRUE(
        waitTitle(x, [](const std::string& t) { return t.find(", 2x") != std::string::npos; }))
        << "+ doubles the speed: " << title_;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(x.xdotool("key minus"));
    EXPECT_TRUE(
        waitTitle(x, [](const std::string& t) { return t.find(", 1/8x") != std::string::npos; }))
        << "- halves it, down to 1/8x: " << title_;
    for (int i = 0; i < 7; ++i)
        ASSERT_TRUE(x.xdotool("key plus"));
    EXPECT_TRUE(
        waitTitle(x, [](const std::string& t) { return t.find(", 8x") != std::string::npos; }))
        << "+ goes up to 8x: " << title_;

    // Playing on at 8x from frame 0 reaches the end and holds it.
    ASSERT_TRUE(x.xdotool("key space"));
    EXPECT_TRUE(waitTitle(x,
                          [](const std::string& t) {
                              return frameIn(t) > 0 && t.find("paused") == std::string::npos;
                          }))
        << "Space goes on: " << title_;
    EXPECT_TRUE(waitTitle(x, [](const std::string& t) { return frameIn(t) == 1200; }))
        << "the end is reached: " << title_;
    e2e::sleepSeconds(0.3 * slow);
    EXPECT_EQ(frameIn(titleOf(x, window_)), 1200) << "and held";
    const auto held = window(x, arena);

    const auto pages = dumps(arena, session, {1200, 600});
    EXPECT_EQ(differing(end, pages[0]), 0) << "End shows the last frame";
    EXPECT_EQ(differing(held, pages[0]), 0) << "the end holds the last frame";
    EXPECT_EQ(differing(back, pages[1]), 0) << "Page Up from the end shows frame 600";

    ASSERT_TRUE(x.xdotool("key Escape"));
    EXPECT_EQ(sessions::waitFor(pid_, 5 * slow), 0);
    pid_ = -1;
}

// A session whose check cannot agree: said at the frame, shown on.
TEST_F(WatchTest, ASessionThatLeavesItsRecordingSaysSoAndGoesOn) {
    e2e::XServer x(1024, 768);
    ASSERT_TRUE(x.ok()) << "no Xvfb";
    const std::string session = at("s.session");
    std::ofstream(session) << sessionText(arena, flying, "#@ check 100 0000000000000000\n");
    ASSERT_TRUE(startWatching(x, arena, session));
    ASSERT_TRUE(x.xdotool("key space"));
    ASSERT_TRUE(
        waitTitle(x, [](const std::string& t) { return t.find("paused") != std::string::npos; }));
    press(x, "Home", 0);
    EXPECT_EQ(title_.find("left the recording"), std::string::npos) << "not before frame 100";
    EXPECT_EQ(sessions::readFile(at("watch.err")), "") << "nothing said before frame 100";
    press(x, "Next", 600);
    EXPECT_NE(title_.find("left the recording at frame 100"), std::string::npos) << title_;
    e2e::sleepSeconds(0.2 * slow);
    EXPECT_EQ(sessions::readFile(at("watch.err")),
              "arena_replay: the replay left the recording by frame 100: the state there "
              "differs from the recorded one (no earlier check); showing what the replay "
              "computes\n");
    const auto shown = window(x, arena);
    ASSERT_TRUE(x.xdotool("key Escape"));
    EXPECT_EQ(sessions::waitFor(pid_, 5 * slow), 1) << "a session that left its recording: 1";
    pid_ = -1;

    // What it showed is what the game computes: the same keys without the check.
    const std::string plain = at("plain.session");
    std::ofstream(plain) << sessionText(arena, flying);
    const auto computed = dumps(arena, plain, {600});
    EXPECT_EQ(differing(shown, computed[0]), 0) << "frame 600 as the replay computes it";
}

// Full screen at 1920x1080 the picture is 1440x1080 between two bars 240
// pixels wide: the status goes into the left one and leaves the picture as
// it is, and F12 saves the page alone.
TEST_F(WatchTest, TheStatusShowsInTheBarsAndNeverInThePicture) {
    e2e::XServer x(1920, 1080);
    ASSERT_TRUE(x.ok()) << "no Xvfb";
    const std::string session = at("s.session");
    std::ofstream(session) << sessionText(arena, flying);
    ASSERT_TRUE(startWatching(x, arena, session, false));
    ASSERT_TRUE(x.xdotool("key space"));
    ASSERT_TRUE(
        waitTitle(x, [](const std::string& t) { return t.find("paused") != std::string::npos; }));
    const int paused = frameIn(title_);
    e2e::sleepSeconds(0.3 * slow);
    const e2e::Picture withStatus = e2e::screenshot(x);
    ASSERT_TRUE(x.xdotool("key F12"));
    e2e::sleepSeconds(statusGone);
    const e2e::Picture without = e2e::screenshot(x);
    ASSERT_EQ(withStatus.width, 1920);
    ASSERT_EQ(withStatus.height, 1080);

    constexpr int barWidth = 240;
    auto litInBars = [&](const e2e::Picture& shot) {
        int lit = 0;
        for (int y = 0; y < shot.height; ++y) {
            for (int x0 = 0; x0 < barWidth; ++x0)
                lit += shot.at(x0, y) != 0 || shot.at(shot.width - 1 - x0, y) != 0;
        }
        return lit;
    };
    int litNearTheCorner = 0;
    for (int y = 0; y < 200; ++y)
        for (int x0 = 0; x0 < barWidth; ++x0)
            litNearTheCorner += withStatus.at(x0, y) == 0xFFFFFF;
    EXPECT_GT(litNearTheCorner, 100) << "the status in white, top left in the left bar";
    EXPECT_EQ(litInBars(without), 0) << "two seconds on the bars are black again";
    int differ = 0, lit = 0;
    for (int y = 0; y < 1080; ++y) {
        for (int x0 = barWidth; x0 < 1920 - barWidth; ++x0) {
            differ += withStatus.at(x0, y) != without.at(x0, y);
            lit += without.at(x0, y) != 0;
        }
    }
    EXPECT_EQ(differ, 0) << "the picture between the bars is the same with the status and without";
    EXPECT_GT(lit, 0) << "a picture was shown";

    // F12 while the status showed: the page of the frame alone, as its dump.
    std::string picture;
    for (const auto& entry : fs::directory_iterator(dir_)) {
        if (entry.path().extension() == ".png") picture = entry.path().string();
    }
    ASSERT_FALSE(picture.empty()) << "F12 saved a picture; stderr: "
                                  << sessions::readFile(at("watch.err"));
    sessions::Run dump;
    dump.args = {arena.replay, "--session", session, "--dump",
                 std::to_string(paused) + ":" + at("dump.png")};
    const sessions::Outcome o = sessions::runToEnd(dump, dir_.string(), 60 * slow);
    ASSERT_EQ(o.status, 0) << o.err;
    pictures::Picture saved, dumped;
    std::string error;
    ASSERT_TRUE(pictures::readPngFile(picture, saved, error)) << error;
    ASSERT_TRUE(pictures::readPngFile(at("dump.png"), dumped, error)) << error;
    EXPECT_EQ(saved.width, 640);
    EXPECT_TRUE(saved.pixels == dumped.pixels)
        << "F12's picture is the page of frame " << paused << ", without the status";

    ASSERT_TRUE(x.xdotool("key Escape"));
    EXPECT_EQ(sessions::waitFor(pid_, 5 * slow), 0);
    pid_ = -1;
}

// A fountain session: `frames` frames without a key seen in `seconds`
// (a time mark every half second, as a recording makes them), then Escape.
std::string unpacedSession(int frames, double seconds) {
    facility::KeyRecord none, escape;
    escape.set(1);
    std::string keys = session::format::timeLine(0, 0);
    const int marks = static_cast<int>(seconds * 2);
    for (int m = 1; m <= marks; ++m) {
        const int frame = static_cast<int>(static_cast<long long>(frames) * m / marks);
        const int before = static_cast<int>(static_cast<long long>(frames) * (m - 1) / marks);
        keys += session::format::keyLine(frame - before - (m == marks ? 1 : 0), none);
        if (m == marks) keys += session::format::keyLine(1, escape);
        keys += session::format::timeLine(frame, seconds * m / marks);
    }
    return sessionText(fountain, keys);
}

// The fountain runs unpaced: its session plays at the times it was seen,
// not a frame every 1/60 s.
TEST_F(WatchTest, AnUnpacedSessionPlaysInTheTimeItWasSeen) {
    e2e::XServer x(1024, 768);
    ASSERT_TRUE(x.ok()) << "no Xvfb";
    const std::string session = at("s.session");
    // 600 frames a second, ten a refresh: at 60 a second it would take 20 s,
    // so an end within the wait tells the session's pace, and the player
    // (which computes each frame twice, playing ahead) keeps up with it on a
    // machine loaded many times over. A sanitizer's fountain runs a few
    // hundred frames a second at most, so there the session is shorter and
    // its shown time alone tells the session's pace from 60 frames a second.
    const int frames = SANITIZED ? 600 : 1200;
    std::ofstream(session) << unpacedSession(frames, 2.0);
    ASSERT_TRUE(startWatching(x, fountain, session));
    EXPECT_NE(title_.find(" / " + std::to_string(frames) + ", "), std::string::npos) << title_;
    EXPECT_NE(title_.find(" / 0:02.00, "), std::string::npos)
        << "the session's own time, not " << frames / 60
        << " s of frames at 60 a second: " << title_;
    EXPECT_TRUE(waitTitle(x, [frames](const std::string& t) { return frameIn(t) == frames; }))
        << "the end comes after about 2 s: " << title_;
    EXPECT_NE(title_.find("0:02.00 / 0:02.00"), std::string::npos) << title_;
    ASSERT_TRUE(x.xdotool("key Escape"));
    EXPECT_EQ(sessions::waitFor(pid_, 5 * slow), 0);
    pid_ = -1;
}

// However a watch is ended, one that left its recording ends with status
// 1 and says where, once; one that did not, with 0.
struct Ending {
    const char* name;
    bool diverges;
    bool seen;  // the picture reaches the frame where it left before the end
    std::function<void(const e2e::XServer&, unsigned long, pid_t)> end;
};

void PrintTo(const Ending& e, std::ostream* os) {
    *os << e.name;
}

const Ending endings[] = {
    {"Escape", true, true, [](auto& x, auto, auto) { x.xdotool("key Escape"); }},
    {"WindowClosed", true, true, [](auto& x, auto w, auto) { x.requestClose(w); }},
    {"Terminated", true, true, [](auto&, auto, auto pid) { kill(pid, SIGTERM); }},
    {"Interrupted", true, true, [](auto&, auto, auto pid) { kill(pid, SIGINT); }},
    {"EscapeBeforeItShows", true, false, [](auto& x, auto, auto) { x.xdotool("key Escape"); }},
    {"TerminatedBeforeItShows", true, false, [](auto&, auto, auto pid) { kill(pid, SIGTERM); }},
    {"WindowClosedWithoutLeaving", false, true, [](auto& x, auto w, auto) { x.requestClose(w); }},
};

class WatchEndingTest : public WatchTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(WatchEndingTest, ALeftRecordingEndsWithOne) {
    const Ending& e = GetParam();
    e2e::XServer x(1024, 768);
    ASSERT_TRUE(x.ok()) << "no Xvfb";
    const std::string session = at("s.session");
    std::ofstream(session) << sessionText(arena, flying,
                                          e.diverges ? "#@ check 100 0000000000000000\n" : "");
    ASSERT_TRUE(startWatching(x, arena, session));
    ASSERT_TRUE(x.xdotool("key space"));
    ASSERT_TRUE(
        waitTitle(x, [](const std::string& t) { return t.find("paused") != std::string::npos; }));
    if (e.seen) {
        press(x, "End", 1200);
    } else {
        // Played on ahead of the picture, the session is known to leave its
        // recording at frame 100 while the picture stands before it.
        e2e::sleepSeconds(0.5 * slow);
        ASSERT_LT(frameIn(titleOf(x, window_)), 100);
    }
    e.end(x, window_, pid_);
    const int status = sessions::waitFor(pid_, 5 * slow);
    pid_ = -1;
    EXPECT_EQ(status, e.diverges ? 1 : 0) << e.name;
    const std::string said =
        "arena_replay: the replay left the recording by frame 100: the state there differs from "
        "the recorded one (no earlier check)";
    const std::string err = sessions::readFile(at("watch.err"));
    if (!e.diverges) {
        EXPECT_EQ(err, "") << e.name;
    } else if (e.seen) {
        EXPECT_EQ(err, said + "; showing what the replay computes\n") << e.name << ": said once";
    } else {
        EXPECT_EQ(err, said + "\n") << e.name << ": said at the end";
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, WatchEndingTest, testing::ValuesIn(endings),
                         [](const auto& info) { return std::string(info.param.name); });

// A seek through a long session says how far it is, and Escape ends the
// player at once, not once the seek is done.
TEST_F(WatchTest, ALongSeekSaysHowFarItIsAndEscapeEndsIt) {
    e2e::XServer x(1024, 768);
    ASSERT_TRUE(x.ok()) << "no Xvfb";
    const std::string session = at("s.session");
    // Some seconds of the fountain's frames to play through for End.
    std::ofstream(session) << unpacedSession(600000, 20.0);
    ASSERT_TRUE(startWatching(x, fountain, session));
    ASSERT_TRUE(x.xdotool("key End"));
    EXPECT_TRUE(waitTitle(x,
                          [](const std::string& t) {
                              return t.find(": going to frame 600000, ") != std::string::npos;
                          }))
        << "the seek says where it goes: " << title_;
    EXPECT_NE(title_.find("% (Escape ends)"), std::string::npos) << title_;
    ASSERT_TRUE(x.xdotool("key Escape"));
    const double pressed = e2e::nowSeconds();
    EXPECT_EQ(sessions::waitFor(pid_, 5 * slow), 0);
    pid_ = -1;
    EXPECT_LT(e2e::nowSeconds() - pressed, 1.0 * slow) << "Escape waits for the seek";
}

}  // namespace
