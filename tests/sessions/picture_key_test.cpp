// F12 in a program on an X server of the test's own: the picture saved is
// the page the game showed, and F12 is no game key, so the session recorded
// across it holds no trace of it and replays with every check agreeing.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <pictures/png.h>

#include "../scratch_folder.h"
#include "run_program.h"
#include "session_keys.h"
#include "x_session.h"

namespace {

namespace fs = std::filesystem;
using session_keys::sessionKeys;

constexpr double slow = SANITIZED ? 3.0 : 1.0;

class PictureKeyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = tests::freshScratchFolder("picture_key_");
        fs::create_directories(dir_ / "pictures");
    }
    void TearDown() override { tests::dropScratchFolder(dir_); }
    std::string at(const std::string& name) const { return (dir_ / name).string(); }

    // Runs `program` with XDG_PICTURES_DIR at `pictures`, presses F12 once
    // while Up is held, then ends it with Escape; its standard error.
    std::string playWithPicture(const e2e::XServer& x, const char* program,
                                const std::string& pictures, const std::string& session) {
        return play(x, program, {"XDG_PICTURES_DIR=" + pictures}, session, "key F12");
    }

    // Runs `program` under /usr/bin/env with `environment` (its arguments:
    // NAME=VALUE, -u NAME, -C FOLDER), recording into `session`, sends
    // `keys` (xdotool's arguments) while Up is held, then ends it with
    // Escape; its standard error.
    std::string play(const e2e::XServer& x, const char* program,
                     const std::vector<std::string>& environment, const std::string& session,
                     const std::string& keys) {
        sessions::Run run;
        run.args = {"/usr/bin/env"};
        run.args.insert(run.args.end(), environment.begin(), environment.end());
        run.args.insert(run.args.end(), {program, "--window", "--record", session});
        run.display = x.name();
        const pid_t pid = sessions::start(run, at("program.out"), at("program.err"));
        const unsigned long window = x.waitForWindow(10 * slow);
        EXPECT_NE(window, 0u) << "no window; stderr: " << sessions::readFile(at("program.err"));
        if (window == 0) {
            kill(pid, SIGKILL);
            sessions::waitFor(pid, 5);
            return "";
        }
        x.focus(window);
        e2e::sleepSeconds(0.3 * slow);
        EXPECT_TRUE(x.xdotool("keydown Up"));
        e2e::sleepSeconds(0.3 * slow);
        EXPECT_TRUE(x.xdotool(keys));
        e2e::sleepSeconds(0.3 * slow);
        EXPECT_TRUE(x.xdotool("keyup Up"));
        e2e::sleepSeconds(0.1 * slow);
        EXPECT_TRUE(x.xdotool("keydown Escape"));
        const int status = sessions::waitFor(pid, 10 * slow);
        x.xdotool("keyup Escape");
        EXPECT_EQ(status, 0) << "Escape still ends the game with 0";
        return sessions::readFile(at("program.err"));
    }

    // The recorded keys: F12 never, and Up (where the game records it) held
    // in one unbroken stretch.
    void expectNoTraceOfTheKey(const std::string& session, bool recordsUp) {
        const std::vector<std::set<int>> frames = sessionKeys(session);
        ASSERT_FALSE(frames.empty()) << "the session holds frames";
        int stretches = 0;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].count(88), 0u) << "F12 (88) recorded in frame " << i + 1;
            if (frames[i].count(72) && (i == 0 || !frames[i - 1].count(72))) ++stretches;
        }
        if (recordsUp) {
            EXPECT_EQ(stretches, 1) << "Up was held once, no gap where F12 went down";
        }
    }

    fs::path dir_;
};

TEST_F(PictureKeyTest, SavesThePageShownAndLeavesTheSessionAlone) {
    e2e::XServer x(1920, 1080);
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    const std::string session = at("arena.session");
    const std::string err = playWithPicture(x, ARENA, at("pictures"), session);

    const std::vector<std::string> named =
        sessions::matchWhole(err, "arena: saved the picture (" + at("pictures") +
                                      "/arena-[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{6}\\.png)\n");
    ASSERT_FALSE(named.empty()) << "one line names the file: " << err;
    pictures::Picture picture;
    std::string error;
    ASSERT_TRUE(pictures::readPngFile(named[1], picture, error)) << error;
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 480);
    expectNoTraceOfTheKey(session, true);

    // The replay passes every check, and one of the pages it drew is the
    // picture, pixel for pixel.
    const std::size_t frames = sessionKeys(session).size();
    sessions::Run replay;
    replay.args = {ARENA_REPLAY, "--session", session};
    for (std::size_t frame = 1; frame <= frames; ++frame) {
        replay.args.push_back("--dump");
        replay.args.push_back(std::to_string(frame) + ":" +
                              at("page-" + std::to_string(frame) + ".png"));
    }
    const sessions::Outcome o = sessions::runToEnd(replay, dir_.string(), 120 * slow);
    ASSERT_EQ(o.status, 0) << "the session recorded across F12 replays; stderr: " << o.err;
    EXPECT_EQ(o.err.rfind("arena_replay: ran " + std::to_string(frames) + " frames; wrote ", 0), 0u)
        << "every check agreed, and the one line says what was written: " << o.err;
    int matches = 0;
    for (std::size_t frame = 1; frame <= frames; ++frame) {
        pictures::Picture page;
        ASSERT_TRUE(
            pictures::readPngFile(at("page-" + std::to_string(frame) + ".png"), page, error))
            << error;
        matches += page.pixels == picture.pixels;
    }
    EXPECT_GE(matches, 1) << "the picture is the page of one of the " << frames << " frames";
}

TEST_F(PictureKeyTest, AFolderThatCannotTakeItIsSaidAndTheGameGoesOn) {
    e2e::XServer x(1920, 1080);
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    // A folder that takes no new file, for root as well.
    std::string folder = "/sys";
    if (geteuid() != 0) {
        folder = at("read-only");
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    }
    const std::string session = at("fountain.session");
    const std::string err = playWithPicture(x, FOUNTAIN, folder, session);
    EXPECT_FALSE(sessions::matchWhole(err, "fountain: cannot save the picture in " + folder +
                                               ": (Permission denied|Read-only file system)\n")
                     .empty())
        << "one line says why: " << err;
    expectNoTraceOfTheKey(session, false);
    if (folder != "/sys") fs::permissions(folder, fs::perms::owner_all);
}

// Where the pictures go, as xdg-user-dir PICTURES finds the folder: the
// environment, then the user-dirs.dirs file of the configuration folder
// with $HOME in it, then ~/Pictures, then the working folder; a folder
// named that does not exist is passed over. Each case in a home of its own.
struct FolderCase {
    const char* name;
    std::vector<std::string> environment;  // HOME and the working folder are set already
    std::vector<std::string> folders;      // made in the home
    std::string userDirs;                  // the text of ~/.config/user-dirs.dirs; "" for none
    std::string configUserDirs;            // of XDG_CONFIG_HOME's (home/config), when set
    std::string expected;                  // the folder the picture goes to, in the home
};

const FolderCase folderCases[] = {
    {"EnvironmentFirst",
     {"XDG_PICTURES_DIR=HOME/Shots"},
     {"Shots", "Bilder"},
     "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
     "",
     "Shots"},
    {"UserDirsWithHomeExpanded",
     {"-u", "XDG_PICTURES_DIR", "-u", "XDG_CONFIG_HOME"},
     {"Bilder", "Pictures"},
     "# written by the desktop\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
     "  XDG_PICTURES_DIR=\"$HOME/Bilder\"\n#XDG_PICTURES_DIR=\"$HOME/Pictures\"\n",
     "",
     "Bilder"},
    {"UserDirsAbsoluteInConfigHome",
     {"-u", "XDG_PICTURES_DIR", "XDG_CONFIG_HOME=HOME/config"},
     {"Absolute", "Bilder"},
     "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
     "XDG_PICTURES_DIR=\"HOME/Absolute\"\n",
     "Absolute"},
    {"RelativeValueIgnored",
     {"-u", "XDG_PICTURES_DIR", "-u", "XDG_CONFIG_HOME"},
     {"Bilder", "Pictures"},
     "XDG_PICTURES_DIR=\"Bilder\"\n",
     "",
     "Pictures"},
    {"MissingFoldersPassedOver",
     {"XDG_PICTURES_DIR=HOME/gone", "-u", "XDG_CONFIG_HOME"},
     {"Pictures"},
     "XDG_PICTURES_DIR=\"$HOME/also-gone\"\n",
     "",
     "Pictures"},
    {"WorkingFolderLast",
     {"-u", "XDG_PICTURES_DIR", "-u", "XDG_CONFIG_HOME"},
     {"work"},
     "",
     "",
     "work"},
};

void PrintTo(const FolderCase& c, std::ostream* os) {
    *os << c.name;
}

class PictureFolderTest : public PictureKeyTest, public testing::WithParamInterface<FolderCase> {};

TEST_P(PictureFolderTest, FoundAsTheDesktopNamesIt) {
    const FolderCase& c = GetParam();
    const std::string home = at("home");
    // HOME/ in a case stands for the home's path; $HOME/ stays for the program.
    auto inHome = [&](std::string text) {
        for (std::size_t p = 0; (p = text.find("HOME/", p)) != std::string::npos;) {
            if (p > 0 && text[p - 1] == '$') {
                p += 5;
            } else {
                text.replace(p, 4, home);
                p += home.size();
            }
        }
        return text;
    };
    fs::create_directories(home + "/work");
    for (const std::string& f : c.folders)
        fs::create_directories(home + "/" + f);
    auto write = [](const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << text;
    };
    if (!c.userDirs.empty()) write(home + "/.config/user-dirs.dirs", inHome(c.userDirs));
    if (!c.configUserDirs.empty()) write(home + "/config/user-dirs.dirs", inHome(c.configUserDirs));
    // env takes its options before the variables it sets.
    std::vector<std::string> environment = {"-C", home + "/work"}, variables = {"HOME=" + home};
    for (std::size_t i = 0; i < c.environment.size(); ++i) {
        if (c.environment[i] == "-u") {
            environment.insert(environment.end(), {"-u", c.environment[++i]});
        } else {
            variables.push_back(inHome(c.environment[i]));
        }
    }
    environment.insert(environment.end(), variables.begin(), variables.end());

    e2e::XServer x(1024, 768);
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    const std::string err = play(x, ARENA, environment, at("s.session"), "key F12");
    const std::string folder = home + "/" + c.expected;
    const std::vector<std::string> named =
        sessions::matchWhole(err, "arena: saved the picture (.*arena-[-0-9]+\\.png)\n");
    ASSERT_FALSE(named.empty()) << err;
    const std::string saved = named[1];
    const std::string full = saved.front() == '/' ? saved : home + "/work/" + saved;
    EXPECT_EQ(fs::path(full).parent_path(), fs::path(folder)) << "saved as " << saved;
    EXPECT_TRUE(fs::is_regular_file(full)) << full;
}

INSTANTIATE_TEST_SUITE_P(Cases, PictureFolderTest, testing::ValuesIn(folderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Fifty presses 5 ms apart, faster than a picture is written: each is a
// picture under a name of its own, or a line that says it was not saved.
TEST_F(PictureKeyTest, PressesFasterThanSavingAreEachSavedOrEachSaid) {
    e2e::XServer x(1024, 768);
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    constexpr int presses = 50;
    std::string keys = "key --delay 5";
    for (int i = 0; i < presses; ++i)
        keys += " F12";
    const std::string err =
        play(x, ARENA, {"XDG_PICTURES_DIR=" + at("pictures")}, at("s.session"), keys);
    std::istringstream lines(err);
    std::set<std::string> saved;
    int said = 0, notSaved = 0;
    const std::string savedLine = "arena: saved the picture (" + at("pictures") +
                                  "/arena-[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{6}(-[0-9]+)?\\.png)";
    for (std::string line; std::getline(lines, line); ++said) {
        const std::vector<std::string> named = sessions::matchWhole(line, savedLine);
        if (!named.empty()) {
            EXPECT_TRUE(saved.insert(named[1]).second) << "named twice: " << line;
        } else {
            EXPECT_EQ(line,
                      "arena: the picture was not saved: the ones before are still being "
                      "written")
                << "each line names a picture or says it was not saved";
            ++notSaved;
        }
    }
    EXPECT_EQ(said, presses) << "one line a press:\n" << err;
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(at("pictures")))
        files.insert(entry.path().string());
    EXPECT_EQ(files, saved) << "the folder holds the pictures named, no temporary file";
    for (const std::string& file : saved) {
        pictures::Picture picture;
        std::string error;
        EXPECT_TRUE(pictures::readPngFile(file, picture, error)) << file << ": " << error;
    }
    std::cout << saved.size() << " of " << presses << " presses saved, " << notSaved
              << " said not saved\n";
}

}  // namespace
