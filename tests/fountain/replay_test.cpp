#include <facility/facility.h>
#include <facility/memory.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "fountain.h"
#include "fountain_testing.h"

namespace fountain {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ReplayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // One flat folder per test: a parameterised test's name holds a '/'.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        dir = fs::temp_directory_path() /
              ("fountain_replay_test_" + std::to_string(::getpid()) + "_" + name);
        fs::create_directories(dir);
    }
    void TearDown() override {
        fs::remove_all(dir);
        destroy(emitter);
        facility::memory::reset();
    }

    // Arguments are plain words here, so single quotes are enough.
    Outcome replay(const std::vector<std::string>& args) {
        std::string command = FOUNTAIN_REPLAY;
        for (const std::string& a : args)
            command += " '" + a + "'";
        command += " >'" + (dir / "out").string() + "' 2>'" + (dir / "err").string() + "'";
        Outcome run;
        const int raw = std::system(command.c_str());
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.out = slurp(dir / "out");
        run.err = slurp(dir / "err");
        return run;
    }

    fs::path dir;
    Emitter emitter;
};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

// The value after "key": as an integer, or -999 when the key is missing.
long field(const std::string& line, const std::string& key) {
    const std::size_t at = line.find("\"" + key + "\":");
    if (at == std::string::npos) return -999;
    return std::strtol(line.c_str() + at + key.size() + 3, nullptr, 10);
}

// The "particles" array of a line, each particle as written.
std::vector<Particle> particles(const std::string& line, bool& ok) {
    std::vector<Particle> result;
    const std::size_t at = line.find("\"particles\":[");
    ok = at != std::string::npos;
    if (!ok) return result;
    const char* s = line.c_str() + at + 13;
    while (ok && *s == '[') {
        Particle p{};
        float* singles[] = {&p.x, &p.y, &p.z, &p.vx, &p.vy, &p.vz};
        char* end = nullptr;
        ++s;
        for (float* f : singles) {
            *f = std::strtof(s, &end);
            ok = ok && end != s && *end == ',';
            s = end + 1;
        }
        p.life = static_cast<std::int32_t>(std::strtol(s, &end, 10));
        ok = ok && *end == ',';
        p.live = static_cast<std::int32_t>(std::strtol(end + 1, &end, 10));
        ok = ok && *end == ']';
        s = end + 1;
        result.push_back(p);
        if (*s == ',') ++s;
    }
    ok = ok && *s == ']';
    return result;
}

struct BadCase {
    const char* name;
    std::vector<std::string> args;
};

// Tests are named by their row; print the row by its name too.
void PrintTo(const BadCase& c, std::ostream* out) {
    *out << c.name;
}

class ReplayBadArgumentsTest : public ReplayTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(ReplayBadArgumentsTest, OneLineOnStderrAndStatus2) {
    const Outcome run = replay(GetParam().args);
    EXPECT_EQ(run.status, 2) << "exit status; stderr: " << run.err;
    EXPECT_TRUE(run.out.empty()) << "nothing on standard output: " << run.out;
    EXPECT_TRUE(!run.err.empty() && run.err.find('\n') == run.err.size() - 1)
        << "exactly one line on standard error: " << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReplayBadArgumentsTest,
    ::testing::Values(BadCase{"NoArguments", {}}, BadCase{"FramesWithoutValue", {"--frames"}},
                      BadCase{"FramesNotANumber", {"--frames", "3x"}},
                      BadCase{"BadSeed", {"--frames", "3", "--seed", "soon"}},
                      BadCase{"ParticlesPastLastFrame", {"--frames", "3", "--particles-at", "4"}},
                      BadCase{"ParticlesNegative", {"--frames", "3", "--particles-at", "-1"}},
                      BadCase{"ParticlesNotANumber", {"--frames", "3", "--particles-at", "one"}},
                      BadCase{"DumpWithoutFile", {"--frames", "3", "--dump", "2"}},
                      BadCase{"DumpUnwritable",
                              {"--frames", "3", "--dump", "2:no_such_dir_of_this_test/a.ppm"}},
                      BadCase{"UnknownOption", {"--frames", "3", "--keys", "-"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReplayTest, LinesParticlesAndDumpMatchTheProgram) {
    const std::string ppm = (dir / "frame2.ppm").string();
    const Outcome run = replay({"--frames", "3", "--seed", "5", "--particles-at", "2",
                                "--particles-at", "0", "--dump", "2:" + ppm, "--jsonl"});
    ASSERT_EQ(run.status, 0) << "stderr: " << run.err;
    const std::vector<std::string> out = lines(run.out);
    ASSERT_EQ(out.size(), 4u) << "line 0 and one line a frame";
    const char* keys[] = {"x",        "y",    "z",       "capacity", "rate",
                          "lifetime", "mode", "expired", "flags"};
    const long values[] = {0, 0, 0, 10000, 10, 200, 2, 0, 7};
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(out[n].front(), '{') << "line " << n << " is an object";
        EXPECT_EQ(field(out[n], "frame"), n) << "line " << n;
        EXPECT_EQ(field(out[n], "released"), 10 * n) << "line " << n;
        for (int k = 0; k < 9; ++k) {
            EXPECT_EQ(field(out[n], keys[k]), values[k]) << "line " << n << ", " << keys[k];
        }
        EXPECT_EQ(out[n].find("\"particles\"") != std::string::npos, n == 0 || n == 2)
            << "particles only on the lines asked for; line " << n;
    }
    EXPECT_NE(out[0].find("\"particles\":[]"), std::string::npos) << "none released at line 0";

    // The same run in this process: the written numbers must read back as
    // the very singles, and the dump must be the page shown.
    facility::memory::reset();
    ASSERT_EQ(startUp(emitter, 5.0), StartUp::ok) << "start-up";
    runFrame(emitter);
    runFrame(emitter);
    bool ok = false;
    const std::vector<Particle> written = particles(out[2], ok);
    ASSERT_TRUE(ok) << "particles of line 2 parse: " << out[2];
    ASSERT_EQ(written.size(), 20u) << "the released particles";
    for (int i = 0; i < 20; ++i) {
        const Particle& w = written[i];
        const Particle& p = emitter.particles[i];
        EXPECT_TRUE(w.x == p.x && w.y == p.y && w.z == p.z && w.vx == p.vx && w.vy == p.vy &&
                    w.vz == p.vz && w.life == p.life && w.live == p.live)
            << "particle " << i << " differs from the program's own run";
    }

    const std::string bytes = slurp(ppm);
    const std::string header = "P6\n800 600\n255\n";
    ASSERT_EQ(bytes.size(), header.size() + 800 * 600 * 3) << "an 800 x 600 binary PPM";
    EXPECT_EQ(bytes.substr(0, header.size()), header) << "PPM header";
    const std::uint32_t* shown = facility::memory::pagePixels(facility::memory::visiblePage());
    int differing = 0;
    for (int i = 0; i < 800 * 600; ++i) {
        const std::uint32_t rgb =
            (static_cast<unsigned char>(bytes[header.size() + 3 * i]) << 16) |
            (static_cast<unsigned char>(bytes[header.size() + 3 * i + 1]) << 8) |
            static_cast<unsigned char>(bytes[header.size() + 3 * i + 2]);
        differing += rgb != (shown[i] & 0xFFFFFFu);
    }
    EXPECT_EQ(differing, 0) << "pixels of the dump that differ from the page shown after frame 2";
}

TEST_F(ReplayTest, WithoutSeedTheVirtualClockSeeds) {
    const Outcome fromClock = replay({"--frames", "4", "--particles-at", "4"});
    const Outcome zero = replay({"--frames", "4", "--seed", "0", "--particles-at", "4"});
    const Outcome other = replay({"--frames", "4", "--seed", "0.5", "--particles-at", "4"});
    ASSERT_EQ(fromClock.status, 0) << fromClock.err;
    EXPECT_EQ(fromClock.out, zero.out) << "the virtual clock reads 0.0 at start-up";
    EXPECT_NE(fromClock.out, other.out) << "another seed, another stream";
    EXPECT_EQ(replay({"--frames", "4", "--seed", "0.5", "--particles-at", "4"}).out, other.out)
        << "the same seed replays the same run";
}

}  // namespace
}  // namespace fountain
