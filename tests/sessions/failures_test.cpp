// The replay programs and the programs on command lines and inputs they must
// refuse or fail on: one table of command lines, each with its exit status,
// its line on standard error and the files it leaves behind.
#include <gtest/gtest.h>

#include <facility/facility.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

namespace fs = std::filesystem;
using sessions::Output;

struct Case {
    const char* name;
    std::vector<std::string> args;  // the program first; "@/" is the work folder
    int status;
    std::string err;  // a pattern that standard error must match from its start
    std::vector<std::string> creates = {};  // files that appear in the work folder
    Output output = Output::file;
    bool oneLine = true;   // standard error is exactly one line
    std::string out = "";  // a pattern for standard output ("" : must be empty)
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// What every row starts from: these files, which no failing run may change.
std::map<std::string, std::string> fixtureFiles() {
    const std::string generator(facility::randomGeneratorName());
    auto session = [&](const std::string& build, const std::string& gen, const std::string& rest) {
        return "#@ session 1\n#@ build " + build + "\n#@ generator " + gen + "\n#@ seed 5\n" + rest;
    };
    return {
        {"p.ppm", "data\n"},
        {"keys.txt", "3 57\n"},
        {"esc.txt", "10\n1 1\n"},
        {"bad.keys", "3 57\n2 999\n"},
        {"long.keys", "1\n" + std::string(70000, '7') + "\n"},
        {"nul.keys", std::string("1 7\0 2\n", 7)},
        {"lockcam.session", session("arena_lockcam", generator, "3\n")},
        {"othergen.session", session("arena", "other-generator", "3\n")},
        {"badsum.session", session("arena", generator, "#@ check 0 0000000000000000\n3\n")},
        {"early.session", session("arena", generator, "4\n1 1\n5\n")},
        {"fountain.session", session("fountain", generator, "6\n1 1\n")},
        {"version.session", "#@ session 3\n3\n"},
    };
}

const std::string hugeToken(100000, 'x');

const Case cases[] = {
    // Replay command lines that are refused before anything runs.
    {"NoArguments",
     {ARENA_REPLAY},
     2,
     "arena_replay: --frames N is required \\(or --session FILE\\)"},
    {"FramesWithoutValue", {ARENA_REPLAY, "--frames"}, 2, "arena_replay: --frames needs a value"},
    {"NegativeFrames",
     {ARENA_REPLAY, "--frames", "-1"},
     2,
     "arena_replay: --frames wants a whole number of at least 0, not '-1'"},
    {"UnknownOption",
     {ARENA_REPLAY, "--frames", "2", "--bogus"},
     2,
     "arena_replay: unknown argument '--bogus'"},
    {"MissingScript",
     {ARENA_REPLAY, "--frames", "2", "--keys", "@/none"},
     2,
     "arena_replay: cannot read '.*/none': No such file or directory"},
    {"BadScanCode",
     {ARENA_REPLAY, "--frames", "2", "--keys", "@/bad.keys"},
     2,
     "arena_replay: '.*bad.keys' line 2: a scan code must be a whole number 0..127, not '999'"},
    {"DumpPastTheEnd",
     {ARENA_REPLAY, "--frames", "2", "--dump", "5:@/late.ppm"},
     2,
     "arena_replay: --dump frame 5 is not in 1..2"},
    {"DumpIntoMissingFolder",
     {ARENA_REPLAY, "--frames", "3", "--dump", "2:@/p.ppm", "--dump", "3:/nonexistent/x"},
     2,
     "arena_replay: cannot write the dump file '/nonexistent/x': No such file or directory"},
    {"FountainRefusalKeepsTheDump",
     {FOUNTAIN_REPLAY, "--frames", "3", "--dump", "2:@/p.ppm", "--particles-at", "9"},
     2,
     "fountain_replay: --particles-at wants a frame in 0..3, not '9'"},
    {"TwoDumpsToOneFile",
     {ARENA_REPLAY, "--frames", "3", "--dump", "1:@/p.ppm", "--dump", "2:@/../" WORK_NAME "/p.ppm"},
     2,
     "arena_replay: two dumps go to one file"},
    {"TwoDumpsToOneNewFile",
     {ARENA_LOCKCAM_REPLAY, "--frames", "3", "--dump", "1:@/n.ppm", "--dump", "2:@/n.ppm"},
     2,
     "arena_lockcam_replay: two dumps go to one file"},
    {"DumpOntoTheKeyScript",
     {ARENA_REPLAY, "--frames", "3", "--keys", "@/keys.txt", "--dump", "1:@/keys.txt"},
     2,
     "arena_replay: --dump '.*keys.txt' would overwrite its own input"},
    {"DumpOntoAFolder",
     {ARENA_REPLAY, "--frames", "3", "--dump", "1:@"},
     2,
     "arena_replay: cannot write the dump file '.*': it is a directory"},
    // Bounded input and safe quoting.
    {"EndlessLine",
     {ARENA_REPLAY, "--frames", "5", "--keys", "/dev/zero"},
     2,
     "arena_replay: '/dev/zero' line 1: longer than 65536 bytes"},
    {"LongLine",
     {ARENA_REPLAY, "--frames", "5", "--keys", "@/long.keys"},
     2,
     "arena_replay: '.*long.keys' line 2: longer than 65536 bytes"},
    {"HugeToken",
     {ARENA_REPLAY, "--frames", hugeToken},
     2,
     "arena_replay: --frames wants a whole number of at least 0, not 'x{20}\\.\\.\\.x{20}'\n$"},
    {"ControlBytes",
     {ARENA_REPLAY, "--frames", "2", "--bo\x1b[31mgus"},
     2,
     "arena_replay: unknown argument '--bo\\\\x1b\\[31mgus'\n$"},
    {"NulInTheScript",
     {ARENA_REPLAY, "--frames", "2", "--keys", "@/nul.keys"},
     2,
     "arena_replay: '.*nul.keys' line 1: a scan code must be a whole number 0..127, not "
     "'7\\\\x00'\n$"},
    // Sessions that are not this build's, or not sessions.
    {"SessionOfTheOtherBuild",
     {ARENA_REPLAY, "--session", "@/lockcam.session"},
     2,
     "arena_replay: '.*lockcam.session' was recorded by 'arena_lockcam', not by arena"},
    {"SessionOfTheArenaInTheFountain",
     {FOUNTAIN_REPLAY, "--session", "@/lockcam.session"},
     2,
     "fountain_replay: '.*lockcam.session' was recorded by 'arena_lockcam', not by fountain"},
    {"SessionOfAnotherGenerator",
     {ARENA_REPLAY, "--session", "@/othergen.session"},
     2,
     "arena_replay: '.*othergen.session' was recorded with the random generator "
     "'other-generator', but this build has"},
    {"SessionOfAnotherVersion",
     {ARENA_REPLAY, "--session", "@/version.session"},
     2,
     "arena_replay: '.*version.session' line 1: session version 3 is newer than this build, "
     "which reads versions 1 to 2: replay it with a newer build"},
    {"NotASession",
     {ARENA_REPLAY, "--session", "@/keys.txt"},
     2,
     "arena_replay: '.*keys.txt': not a session"},
    {"SessionWithASeed",
     {ARENA_REPLAY, "--session", "@/early.session", "--seed", "1"},
     2,
     "arena_replay: a session brings its own seed"},
    {"FramesPastTheSession",
     {ARENA_REPLAY, "--session", "@/early.session", "--frames", "11"},
     2,
     "arena_replay: --frames 11 goes past the 10 frames of the session"},
    // Runs that fail once started: status 1, and what was written says so.
    {"ChecksumDiffers",
     {ARENA_REPLAY, "--session", "@/badsum.session"},
     1,
     "arena_replay: the replay left the recording by frame 0: the state there differs from "
     "the recorded one \\(no earlier check\\)",
     {},
     Output::file,
     true,
     "\\{\"frame\":0,"},
    {"SessionEndsEarlyOnEscape",
     {ARENA_REPLAY, "--session", "@/early.session"},
     1,
     "arena_replay: the replay left the recording at frame 5: it ended on Escape there, but "
     "the recording goes on to frame 10",
     {},
     Output::file,
     true,
     "\\{\"frame\":0,"},
    {"EscapeBeforeADump",
     {ARENA_REPLAY, "--frames", "100", "--keys", "@/esc.txt", "--dump", "5:@/a.ppm", "--dump",
      "100:@/b.ppm"},
     1,
     "arena_replay: the run ended on Escape at frame 11, before frame 100 of the dump",
     {"a.ppm"}},
    {"DumpLastOfNoFrames",
     {ARENA_REPLAY, "--frames", "0", "--dump", "last:@/a.png"},
     2,
     "arena_replay: --dump last has no frame in a run of 0 frames"},
    {"ClipFromAfterTo",
     {ARENA_REPLAY, "--frames", "10", "--gif", "@/c.gif", "--from", "8", "--to", "3"},
     2,
     "arena_replay: --from 8 comes after --to 3"},
    {"ClipScaleZero",
     {FOUNTAIN_REPLAY, "--frames", "10", "--gif", "@/c.gif", "--scale", "0"},
     2,
     "fountain_replay: --scale wants a whole number from 1 to 8, not '0'"},
    {"ClipUnwritable",
     {ARENA_LOCKCAM_REPLAY, "--frames", "10", "--gif", "/nonexistent/c.gif"},
     2,
     "arena_lockcam_replay: cannot write the clip file '/nonexistent/c.gif': No such file or "
     "directory"},
    {"ClipOptionsWithoutAClip",
     {ARENA_REPLAY, "--frames", "10", "--from", "2"},
     2,
     "arena_replay: --from, --to and --scale go with --gif"},
    {"ClipPastTheRun",
     {ARENA_REPLAY, "--frames", "3", "--gif", "@/c.gif", "--to", "5"},
     2,
     "arena_replay: --to frame 5 is not in 1..3"},
    {"ClipOntoADump",
     {ARENA_REPLAY, "--frames", "3", "--gif", "@/c.gif", "--dump", "2:@/c.gif"},
     2,
     "arena_replay: the clip and a dump go to one file"},
    {"ClipEndedOnEscape",
     {ARENA_REPLAY, "--frames", "100", "--keys", "@/esc.txt", "--gif", "@/c.gif", "--to", "50"},
     1,
     "arena_replay: the run ended on Escape at frame 11, before frame 50 of the clip"},
    {"DumpOnAFullDevice",
     {ARENA_REPLAY, "--frames", "3", "--dump", "2:/dev/full"},
     1,
     "arena_replay: cannot write the dump file '/dev/full': No space left on device\n$"},
    {"DumpOnAFullDeviceWithTheLines",
     {ARENA_REPLAY, "--frames", "3", "--dump", "2:/dev/full", "--jsonl"},
     1,
     "arena_replay: cannot write the dump file '/dev/full': No space left on device\n$",
     {},
     Output::file,
     true,
     "\\{\"frame\":0,"},
    {"FullOutput",
     {ARENA_REPLAY, "--frames", "100"},
     1,
     "arena_replay: cannot write the standard output: No space left on device\n$",
     {},
     Output::full},
    {"FullOutputLockcam",
     {ARENA_LOCKCAM_REPLAY, "--frames", "100"},
     1,
     "arena_lockcam_replay: cannot write the standard output: No space left on device\n$",
     {},
     Output::full},
    {"FullOutputFountain",
     {FOUNTAIN_REPLAY, "--frames", "100"},
     1,
     "fountain_replay: cannot write the standard output: No space left on device\n$",
     {},
     Output::full},
    {"ClosedOutput",
     {ARENA_REPLAY, "--frames", "100", "--dump", "3:@/c.ppm", "--jsonl"},
     1,
     "arena_replay: cannot write the standard output: it is closed\n$",
     {},
     Output::closed},
    {"ClosedOutputTime",
     {ARENA_REPLAY, "--frames", "10", "--time"},
     1,
     "arena_replay: cannot write the standard output: it is closed\n$",
     {},
     Output::closed},
    // A dump or a clip needs no standard output: what was written is told
    // on standard error.
    {"DumpsWithoutOutput",
     {ARENA_REPLAY, "--frames", "5", "--dump", "3:@/c.ppm", "--dump", "last:@/d.png"},
     0,
     "arena_replay: ran 5 frames; wrote '.*/c.ppm' \\(frame 3\\) and '.*/d.png' \\(frame "
     "5\\)\n$",
     {"c.ppm", "d.png"},
     Output::closed},
    {"ClipSaysItsFrames",
     {FOUNTAIN_REPLAY, "--frames", "6", "--gif", "@/c.gif", "--from", "2"},
     0,
     "fountain_replay: ran 6 frames; wrote '.*/c.gif' \\(frames 2 to 6\\)\n$",
     {"c.gif"}},
    {"ClosedOutputFountain",
     {FOUNTAIN_REPLAY, "--frames", "100"},
     1,
     "fountain_replay: cannot write the standard output: it is closed\n$",
     {},
     Output::closed},
    // The replays' help and version, given only for a command line that is
    // right throughout; a session the replay cannot take is one line.
    {"ReplayHelp",
     {ARENA_REPLAY, "--help"},
     0,
     "$",
     {},
     Output::file,
     false,
     "usage: arena_replay --frames N "},
    {"ReplayShortHelp",
     {FOUNTAIN_REPLAY, "-h"},
     0,
     "$",
     {},
     Output::file,
     false,
     "usage: fountain_replay --frames N "},
    {"ReplayVersion",
     {ARENA_LOCKCAM_REPLAY, "--version"},
     0,
     "$",
     {},
     Output::file,
     false,
     "arena_lockcam_replay " PROJECT_VERSION "\n$"},
    {"ReplayVersionThenBogus",
     {ARENA_REPLAY, "--version", "--bogus"},
     2,
     "arena_replay: unknown argument '--bogus'\n$"},
    {"ReplayBogusThenVersion",
     {FOUNTAIN_REPLAY, "--bogus", "--version"},
     2,
     "fountain_replay: unknown argument '--bogus'; usage: "},
    {"ReplayHelpTwice", {ARENA_REPLAY, "--help", "-h"}, 2, "arena_replay: -h given twice\n$"},
    {"SessionFaultWithoutTheUsage",
     {FOUNTAIN_REPLAY, "--session", "@/lockcam.session"},
     2,
     "fountain_replay: '.*lockcam.session' was recorded by 'arena_lockcam', not by fountain; "
     "replay it with that program's replay\n$"},
    {"WindowWithoutWatch",
     {ARENA_REPLAY, "--session", "@/early.session", "--window"},
     2,
     "arena_replay: --window goes with --watch\n$"},
    {"WatchWithoutSession",
     {ARENA_REPLAY, "--frames", "3", "--watch"},
     2,
     "arena_replay: --watch plays a --session FILE, without --dump, --gif, --time or --jsonl\n$"},
    {"WatchWithADump",
     {ARENA_REPLAY, "--session", "@/early.session", "--watch", "--dump", "2:@/w.ppm"},
     2,
     "arena_replay: --watch plays a --session FILE, without --dump, --gif, --time or --jsonl\n$"},
    {"WatchWithAClip",
     {ARENA_REPLAY, "--session", "@/early.session", "--watch", "--gif", "@/w.gif"},
     2,
     "arena_replay: --watch plays a --session FILE, without --dump, --gif, --time or --jsonl\n$"},
    {"WatchWithClipOptions",
     {FOUNTAIN_REPLAY, "--session", "@/early.session", "--scale", "2", "--watch"},
     2,
     "fountain_replay: --watch plays a --session FILE, without --dump, --gif, --time or "
     "--jsonl; usage: "},
    {"WatchTimed",
     {ARENA_REPLAY, "--session", "@/early.session", "--time", "--watch"},
     2,
     "arena_replay: --watch plays a --session FILE, without --dump, --gif, --time or --jsonl\n$"},
    {"TimeWithADump",
     {ARENA_REPLAY, "--frames", "3", "--time", "--dump", "2:@/t.ppm"},
     2,
     "arena_replay: --time runs the frames alone, without --dump, --gif or --jsonl\n$"},
    {"TimeWithTheLines",
     {ARENA_LOCKCAM_REPLAY, "--frames", "3", "--jsonl", "--time"},
     2,
     "arena_lockcam_replay: --time runs the frames alone, without --dump, --gif or --jsonl\n$"},
    {"TimeTwice",
     {ARENA_REPLAY, "--frames", "3", "--time", "--time"},
     2,
     "arena_replay: --time given twice\n$"},
    // A timedemo: one line on standard output, nothing else.
    {"Timedemo",
     {ARENA_REPLAY, "--frames", "30", "--time"},
     0,
     "$",
     {},
     Output::file,
     false,
     "30 frames in [0-9]+\\.[0-9]{3} s: [0-9]+\\.[0-9] frames/s\n$"},
    {"TimedemoOfASession",
     {FOUNTAIN_REPLAY, "--session", "@/fountain.session", "--time"},
     0,
     "$",
     {},
     Output::file,
     false,
     "7 frames in [0-9]+\\.[0-9]{3} s: [0-9]+\\.[0-9] frames/s\n$"},
    {"TimedemoThatLeavesItsRecording",
     {ARENA_REPLAY, "--session", "@/badsum.session", "--time"},
     1,
     "arena_replay: the replay left the recording by frame 0: the state there differs from "
     "the recorded one \\(no earlier check\\)\n$"},
    {"ProgramVersionThenBogus",
     {ARENA, "--version", "--bogus"},
     2,
     "arena: unknown argument '--bogus'\nusage: arena ",
     {},
     Output::file,
     false},
    // The programs' own command line: the game never starts on one it refuses.
    {"ProgramHelp",
     {ARENA, "--help"},
     0,
     "$",
     {},
     Output::file,
     false,
     "usage: arena \\[--window\\] \\[--record FILE\\]\n"},
    {"ProgramShortHelp",
     {FOUNTAIN, "-h"},
     0,
     "$",
     {},
     Output::file,
     false,
     "usage: fountain \\[--window\\] \\[--record FILE\\]\n"},
    {"ProgramVersion",
     {ARENA_LOCKCAM, "--version"},
     0,
     "$",
     {},
     Output::file,
     false,
     "arena_lockcam " PROJECT_VERSION "\n$"},
    {"ProgramVersionOnFullOutput",
     {ARENA, "--version"},
     1,
     "arena: cannot write the standard output: No space left on device\n$",
     {},
     Output::full},
    {"ProgramHelpOnClosedOutput",
     {FOUNTAIN, "--help"},
     1,
     "fountain: cannot write the standard output: it is closed\n$",
     {},
     Output::closed},
    {"ProgramUnknownArgument",
     {ARENA, "--bogus"},
     2,
     "arena: unknown argument '--bogus'\nusage: arena \\[--window\\] \\[--record FILE\\]\n",
     {},
     Output::file,
     false},
    {"ProgramBareArgument",
     {FOUNTAIN, "--window", "extra"},
     2,
     "fountain: unknown argument 'extra'\nusage: fountain ",
     {},
     Output::file,
     false},
    {"ProgramWindowTwice",
     {ARENA_LOCKCAM, "--window", "--window"},
     2,
     "arena_lockcam: --window given twice\nusage: arena_lockcam ",
     {},
     Output::file,
     false},
    {"ProgramRecordWithoutFile",
     {ARENA, "--record"},
     2,
     "arena: --record needs a file name\nusage: ",
     {},
     Output::file,
     false},
    {"ProgramRecordAnOption",
     {ARENA, "--record", "--window"},
     2,
     "arena: --record wants a file name, not '--window'\nusage: ",
     {},
     Output::file,
     false},
    {"ProgramRecordTwice",
     {ARENA, "--record", "@/a", "--record", "@/b"},
     2,
     "arena: --record given twice\nusage: ",
     {},
     Output::file,
     false},
    {"ProgramRecordIntoMissingFolder",
     {ARENA, "--record", "@/none/s.session"},
     2,
     "arena: cannot record to '.*s.session': No such file or directory\n$"},
    {"ProgramRecordOntoAFolder",
     {FOUNTAIN, "--record", "@"},
     2,
     "fountain: cannot record to '.*': Is a directory\n$"},
    // Without a display the game cannot start: the file to record keeps what
    // it held, and a new one is not left behind.
    {"ProgramWithoutDisplayKeepsTheFile", {ARENA, "--record", "@/keys.txt"}, 1, "arena: "},
    {"ProgramWithoutDisplayLeavesNoFile", {FOUNTAIN, "--record", "@/new.session"}, 1, "fountain: "},
};

class RefusedTest : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("sessions_failures_" + std::to_string(getpid()));
        work_ = root_ / WORK_NAME;
        scratch_ = root_ / "scratch";
        fs::remove_all(root_);
        fs::create_directories(work_);
        fs::create_directories(scratch_);
        for (const auto& [name, text] : fixtureFiles())
            std::ofstream(work_ / name, std::ios::binary) << text;
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path root_, work_, scratch_;
};

TEST_P(RefusedTest, StatusMessageAndFiles) {
    const Case& c = GetParam();
    sessions::Run run;
    for (std::string arg : c.args) {
        for (std::size_t at = arg.find('@'); at != std::string::npos; at = arg.find('@', at + 1)) {
            if (at + 1 == arg.size() || arg[at + 1] == '/') {
                arg.replace(at, 1, work_.string());
                at += work_.string().size() - 1;
            }
        }
        run.args.push_back(arg);
    }
    run.output = c.output;
    const sessions::Outcome o = sessions::runToEnd(run, scratch_.string(), 30.0);

    EXPECT_EQ(o.status, c.status) << "exit status; standard error: " << o.err;
    EXPECT_TRUE(!sessions::search(o.err, "^" + c.err).empty())
        << "standard error must match " << c.err << "\nit is: " << o.err;
    if (c.oneLine) {
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1)
            << "exactly one line on standard error: " << o.err;
        EXPECT_LT(o.err.size(), 400u) << "the line stays short";
    }
    if (c.out.empty()) {
        EXPECT_EQ(o.out, "") << "nothing on standard output";
    } else {
        EXPECT_TRUE(!sessions::search(o.out, "^" + c.out).empty())
            << "standard output must match " << c.out << "\nit starts: " << o.out.substr(0, 200);
    }

    std::set<std::string> expected(c.creates.begin(), c.creates.end());
    for (const auto& [name, text] : fixtureFiles()) {
        expected.insert(name);
        std::ifstream in(work_ / name, std::ios::binary);
        const std::string now(std::istreambuf_iterator<char>(in), {});
        EXPECT_EQ(now, text) << name << " must keep what it held";
    }
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(work_))
        found.insert(entry.path().filename().string());
    EXPECT_EQ(found, expected) << "the files in the work folder afterwards";
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedTest, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A key script far longer than the run costs no memory past the frames the
// run reaches, and an endless line ends at its bound: both within 100 MB.
TEST(BoundedInputTest, LongScriptsStayWithinTheirBound) {
    const fs::path dir =
        fs::temp_directory_path() / ("sessions_bounded_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string script = (dir / "long.keys").string();
    {
        std::ofstream out(script);
        for (int i = 0; i < 1000000; ++i)
            out << "1 72\n1 75 57\n0\n";  // 20 MB of short runs
    }
    const long limit = SANITIZED ? 0 : 100L << 20;
    sessions::Run run;
    run.args = {ARENA_REPLAY, "--frames", "10", "--keys", script};
    run.memoryLimitBytes = limit;
    sessions::Outcome o = sessions::runToEnd(run, dir.string(), 60.0);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 11) << "line 0 and ten frames";

    run.args = {ARENA_REPLAY, "--frames", "5", "--keys", "/dev/zero"};
    o = sessions::runToEnd(run, dir.string(), 60.0);
    EXPECT_EQ(o.status, 2) << o.err;
    EXPECT_EQ(o.err, "arena_replay: '/dev/zero' line 1: longer than 65536 bytes\n");
    fs::remove_all(dir);
}

// Where memory runs out, whichever step it hits, the replay either runs
// through or says so in one line: never an abort, never another cause.
TEST(OutOfMemoryTest, OneLineAndStatusOneAtEveryLimit) {
    if (SANITIZED) GTEST_SKIP() << "sanitizers reserve far more address space than the limits";
    const fs::path scratch =
        fs::temp_directory_path() / ("sessions_memory_" + std::to_string(getpid()));
    fs::create_directories(scratch);
    for (const char* program : {ARENA_REPLAY, ARENA_LOCKCAM_REPLAY, FOUNTAIN_REPLAY}) {
        const std::string name = fs::path(program).filename().string();
        int outOfMemory = 0;
        for (long megabytes : {6, 7, 8, 10, 12, 16, 24, 40}) {
            sessions::Run run;
            run.args = {program, "--frames", "3"};
            run.memoryLimitBytes = megabytes << 20;
            const sessions::Outcome o = sessions::runToEnd(run, scratch.string(), 30.0);
            if (o.status == 127) continue;  // the loader itself found too little
            if (o.status == 0) {
                EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 4)
                    << name << " at " << megabytes << " MB runs through";
                continue;
            }
            EXPECT_EQ(o.status, 1) << name << " at " << megabytes << " MB: " << o.err;
            EXPECT_EQ(o.err, name + ": out of memory\n") << name << " at " << megabytes << " MB";
            ++outOfMemory;
        }
        EXPECT_GT(outOfMemory, 0) << name << ": some limit must be too small to run";
    }
    fs::remove_all(scratch);
}

// A long session costs a replay no more than about twice its size: here 50
// MB of key runs, read whole (the game ends on Escape in its first frame,
// which the replay reports after reading every line), within 160 MB of
// address space.
TEST(LargeSessionTest, ReplayMemoryFollowsTheFileSize) {
    if (SANITIZED) GTEST_SKIP() << "sanitizers reserve far more address space than the limit";
    const fs::path dir = fs::temp_directory_path() / ("faults_large_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "large.session").string();
    {
        std::FILE* out = std::fopen(path.c_str(), "w");
        ASSERT_NE(out, nullptr);
        std::fprintf(out, "#@ session 1\n#@ build arena\n#@ generator %s\n#@ seed 5\n1 1\n",
                     std::string(facility::randomGeneratorName()).c_str());
        const char* runs[] = {"1 72\n", "2\n", "1 75 57\n", "3 77 72\n"};
        long size = 0;
        for (int i = 0; size < 50'000'000; ++i) {
            std::fputs(runs[i % 4], out);
            size += long(std::strlen(runs[i % 4]));
        }
        std::fclose(out);
    }
    sessions::Run run;
    run.args = {ARENA_REPLAY, "--session", path};
    run.memoryLimitBytes = 160L << 20;
    const sessions::Outcome o = sessions::runToEnd(run, dir.string(), 120.0);
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_TRUE(o.err.find("ended on Escape") != std::string::npos)
        << "the replay read the whole session and ran its first frame: " << o.err;
    fs::remove_all(dir);
}

}  // namespace
