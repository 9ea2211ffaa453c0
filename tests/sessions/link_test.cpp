// The replays and links of sessions: --link prints a session file's link,
// --session LINK replays what the file replays, checks and all, and the
// link options that do not go together are refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <facility/facility.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

namespace fs = std::filesystem;

// Writes small session files, runs the replay programs on them and compares exit status, standard
// output and standard error, once for the file and once for the link printed from it. session()
// makes the file, run() gives a command's outcome, and linkOf() turns a file into the link that
// the tests pass back to --session, whole or altered. The tests share only the scratch folder,
// made before each test and removed after it.
class LinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        dir_ = fs::temp_directory_path() / ("session_link_" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A session of `build` with `rest` after its header, as a file.
    std::string session(const std::string& name, const std::string& build,
                        const std::string& rest) {
        const std::string path = (dir_ / name).string();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a replay opens it. The generator's name is asked of the facility, so
        // the header agrees with the library the test is linked with.
        std::ofstream(path) << "# A session of " << build << ".\n#@ session 1\n#@ build " << build
                            << "\n#@ generator " << facility::randomGeneratorName()
                            << "\n#@ seed 5\n"
                            << rest;
        return path;
    }

    sessions::Outcome run(std::vector<std::string> args) {
        sessions::Run r;
        r.args = std::move(args);
        return sessions::runToEnd(r, dir_.string(), 60.0);
    }

    // The link --link prints for `path`, its newline taken off.
    std::string linkOf(const char* replay, const std::string& path,
                       std::vector<std::string> more = {}) {
        std::vector<std::string> args = {replay, "--link", "--session", path};
        args.insert(args.end(), more.begin(), more.end());
        const sessions::Outcome o = run(args);
        // These are EXPECTs because an ASSERT returns without a value, which a function returning
        // a string cannot do.
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.err, "");
        // The first newline must be the last character: "abc\n" passes with 3 on both sides,
        // "a\nb\n" fails with 1 against 3. The empty test comes first because back() needs a
        // character.
        EXPECT_TRUE(!o.out.empty() && o.out.back() == '\n' && o.out.find('\n') == o.out.size() - 1)
            << "one line: " << o.out;
        return o.out.substr(0, o.out.find('\n'));
    }

    fs::path dir_;
};

TEST_F(LinkTest, EachReplayReplaysItsLinkAsItsFile) {
    // Keys that change, held through the frames; no check past frame 0 is
    // needed for a session to replay.
    const std::string keys = "20 72\n5\n12 75 57\n30 77\n";
    for (const auto& [replay, build] :
         {std::pair{ARENA_REPLAY, "arena"}, std::pair{ARENA_LOCKCAM_REPLAY, "arena_lockcam"},
          std::pair{FOUNTAIN_REPLAY, "fountain"}}) {
        const std::string file = session(std::string(build) + ".session", build, keys);
        const std::string link = linkOf(replay, file);
        // rfind from position 0 can match only at the start, so this asks whether the link begins
        // with the text.
        EXPECT_EQ(link.rfind("watch.html#s1.", 0), 0u) << link;
        const sessions::Outcome fromFile = run({replay, "--session", file});
        const sessions::Outcome fromLink = run({replay, "--session", link});
        // The file's run is the measure for the link's, so there is nothing to compare once it
        // fails.
        ASSERT_EQ(fromFile.status, 0) << fromFile.err;
        EXPECT_EQ(fromLink.status, 0) << build << ": " << fromLink.err;
        EXPECT_EQ(fromLink.out, fromFile.out) << build << ": the link replays otherwise";
        EXPECT_EQ(std::count(fromLink.out.begin(), fromLink.out.end(), '\n'), 68) << build;
        // A link's link is the link itself.
        EXPECT_EQ(linkOf(replay, link), link) << build;
    }
}

TEST_F(LinkTest, SiteNamesThePlayersPage) {
    const std::string file = session("s.session", "arena", "3\n");
    // An address ending in a slash is taken as a folder, and watch.html is added to it.
    EXPECT_EQ(linkOf(ARENA_REPLAY, file, {"--site", "https://example.org/arena/"})
                  .rfind("https://example.org/arena/watch.html#s1.", 0),
              0u);
    // An address that ends in a page keeps that page, and only the part from # on is added.
    EXPECT_EQ(linkOf(ARENA_REPLAY, file, {"--site", "https://example.org/play.html"})
                  .rfind("https://example.org/play.html#s1.", 0),
              0u);
}

TEST_F(LinkTest, ALinksChecksAreFollowed) {
    // The recorded state after start-up is not this one: the replay leaves
    // the recording at frame 0, from the link as from the file.
    const std::string file = session("bad.session", "arena", "#@ check 0 0000000000000000\n3\n");
    const sessions::Outcome fromFile = run({ARENA_REPLAY, "--session", file});
    // linkOf() expects status 0 for this same file: printing a link runs nothing, so the false
    // check shows only in the replay.
    const sessions::Outcome fromLink = run({ARENA_REPLAY, "--session", linkOf(ARENA_REPLAY, file)});
    // Status 1 is a replay that ran and disagreed; a refused command line ends with 2.
    EXPECT_EQ(fromFile.status, 1);
    EXPECT_EQ(fromLink.status, 1) << fromLink.err;
    EXPECT_NE(fromLink.err.find("left the recording"), std::string::npos) << fromLink.err;
}

TEST_F(LinkTest, RefusedSayingWhy) {
    const std::string file = session("s.session", "arena", "3\n");
    const std::string link = linkOf(ARENA_REPLAY, file);
    struct Refused {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    // Cutting three characters off a good link leaves only base64url characters, so that row meets
    // the length message; the plus in a+b meets the alphabet one.
    const Refused rows[] = {
        {{ARENA_REPLAY, "--site", "https://example.org/", "--session", file},
         2,
         "arena_replay: --site goes with --link\n"},
        {{ARENA_REPLAY, "--link", "--link", "--session", file},
         2,
         "arena_replay: --link given twice\n"},
        {{ARENA_REPLAY, "--link", "--session", file, "--site"},
         2,
         "arena_replay: --site wants the address of the player's page\n"},
        {{ARENA_REPLAY, "--link", "--session", file, "--gif", "c.gif"},
         2,
         "arena_replay: --link prints the link of a --session FILE, and runs nothing\n"},
        {{ARENA_REPLAY, "--link", "--frames", "3"},
         2,
         "arena_replay: --link prints the link of a --session FILE, and runs nothing\n"},
        {{ARENA_REPLAY, "--session", link.substr(0, link.size() - 3)},
         2,
         "arena_replay: the link's session is cut short\n"},
        {{ARENA_REPLAY, "--session", "watch.html#s1.a+b"},
         2,
         "arena_replay: the link's session is not base64url text (A-Z, a-z, 0-9, - and _)\n"},
        {{FOUNTAIN_REPLAY, "--session", link},
         2,
         "fountain_replay: 'the link' was recorded by 'arena', not by fountain; replay it with "
         "that program's replay\n"},
    };
    for (const Refused& r : rows) {
        const sessions::Outcome o = run(r.args);
        EXPECT_EQ(o.status, r.status) << r.says << o.err;
        // The whole text is compared, so a second message after the expected one fails the row
        // too.
        EXPECT_EQ(o.err, r.says);
        EXPECT_EQ(o.out, "") << r.says;
    }
}

}  // namespace
