/*
 * Checks the replay helpers by calling them directly: number and option parsing, JSON text, PPM
 * writing and the checks on dump targets. The parsers run from tables, with one test body for each
 * table and the row's name as the test's name. Number outputs are preloaded with a marker, so that
 * a rejected text can be seen to leave them alone. Picture files go to the temporary directory
 * under names holding the process id, and the fixture clears its own folder before and after each
 * test.
 */
#include "replay_common.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include <unistd.h>

namespace {

// One row of the parseInt table; value matters only where ok is true, so the rejected rows just
// hold 0 there.
struct IntCase {
    const char* name;
    const char* text;
    bool ok;
    std::int32_t value;
};

// Tests are named by their row; print the row by its name too.
void PrintTo(const IntCase& c, std::ostream* out) {
    *out << c.name;
}

class ParseIntTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(ParseIntTest, AcceptsOnlyPlainDecimalInt32) {
    const IntCase& c = GetParam();
    // No row expects 12345, so finding it afterwards shows that nothing was stored.
    std::int32_t value = 12345;
    EXPECT_EQ(replay::parseInt(c.text, value), c.ok) << "text '" << c.text << "'";
    EXPECT_EQ(value, c.ok ? c.value : 12345) << "a rejected text must leave the value alone";
}

// The upper limit is tried from both sides: 2147483647 passes and 2147483648 does not. The lowest
// value is written as -2147483647 - 1 because 2147483648 by itself does not fit an int. GoogleTest
// wants the names from the lambda to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseIntTest,
    ::testing::Values(
        IntCase{"Zero", "0", true, 0}, IntCase{"Positive", "42", true, 42},
        IntCase{"Negative", "-7", true, -7}, IntCase{"Max", "2147483647", true, 2147483647},
        IntCase{"Min", "-2147483648", true, -2147483647 - 1}, IntCase{"Empty", "", false, 0},
        IntCase{"SignOnly", "-", false, 0}, IntCase{"PlusSign", "+1", false, 0},
        IntCase{"LeadingBlank", " 1", false, 0}, IntCase{"TrailingBlank", "1 ", false, 0},
        IntCase{"Fraction", "1.0", false, 0}, IntCase{"Overflow", "2147483648", false, 0},
        IntCase{"Hex", "0x10", false, 0}, IntCase{"TrailingJunk", "12a", false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct SeedCase {
    const char* name;
    const char* text;
    bool ok;
    double value;
};

// Tests are named by their row; print the row by its name too.
void PrintTo(const SeedCase& c, std::ostream* out) {
    *out << c.name;
}

class ParseSeedTest : public ::testing::TestWithParam<SeedCase> {};

TEST_P(ParseSeedTest, AcceptsOnlyFiniteDecimals) {
    const SeedCase& c = GetParam();
    double value = -99.0;
    EXPECT_EQ(replay::parseSeed(c.text, value), c.ok) << "text '" << c.text << "'";
    // An exact comparison: 1.5E-2 has to give the very double that the compiler makes of 0.015, so
    // the parser must round correctly and not merely come close.
    EXPECT_EQ(value, c.ok ? c.value : -99.0) << "text '" << c.text << "'";
}

// The point may lack digits on one side, as in .5 and 5., but not on both. Forms that strtod would
// take, such as inf, nan and 0x1p3, are refused, and so is 1e999, which is beyond the largest
// double.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseSeedTest,
    ::testing::Values(
        SeedCase{"Whole", "12345", true, 12345.0}, SeedCase{"Fraction", "1.5", true, 1.5},
        SeedCase{"Negative", "-2.25", true, -2.25}, SeedCase{"NoWholePart", ".5", true, 0.5},
        SeedCase{"NoFractionDigits", "5.", true, 5.0}, SeedCase{"Exponent", "1e3", true, 1000.0},
        SeedCase{"SignedExponent", "1.5E-2", true, 0.015},
        SeedCase{"ClockLike", "1766371200.125", true, 1766371200.125},
        SeedCase{"Empty", "", false, 0}, SeedCase{"DotOnly", ".", false, 0},
        SeedCase{"SignOnly", "-", false, 0}, SeedCase{"ExponentOnly", "e3", false, 0},
        SeedCase{"BareExponent", "1e", false, 0}, SeedCase{"Infinity", "inf", false, 0},
        SeedCase{"NotANumber", "nan", false, 0}, SeedCase{"HexFloat", "0x1p3", false, 0},
        SeedCase{"OutOfRange", "1e999", false, 0}, SeedCase{"LeadingBlank", " 1", false, 0},
        SeedCase{"PlusSign", "+1", false, 0}, SeedCase{"Comma", "1,5", false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct OptionsCase {
    const char* name;
    std::vector<const char*> args;  // after the program name
    bool ok;
};

// Tests are named by their row; print the row by its name too.
void PrintTo(const OptionsCase& c, std::ostream* out) {
    *out << c.name;
}

class ParseOptionsTest : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(ParseOptionsTest, AcceptsOrRejectsWithOneLine) {
    const OptionsCase& c = GetParam();
    std::vector<const char*> argv{"replay"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    replay::Options options;
    std::string error;
    // The braced list names further options that take a value; with it, --extra x is accepted.
    bool ok = replay::parseOptions(static_cast<int>(argv.size()), argv.data(), {"--extra"}, options,
                                   error);
    EXPECT_EQ(ok, c.ok) << "error: " << error;
    if (!c.ok) {
        EXPECT_FALSE(error.empty()) << "a rejection must say why";
        EXPECT_EQ(error.find('\n'), std::string::npos) << "the message is one line: " << error;
    }
}

// A scale of 8 passes and 9 does not, and --from 0 is refused. --frames may be 0 or missing
// altogether, but a repeated --frames, --seed, --gif or --to is an error and does not override the
// first.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseOptionsTest,
    ::testing::Values(
        OptionsCase{"FramesOnly", {"--frames", "3"}, true},
        OptionsCase{"ZeroFrames", {"--frames", "0"}, true},
        OptionsCase{"AllInAnyOrder",
                    {"--dump", "2:a.ppm", "--seed", "7", "--frames", "3", "--extra", "x"},
                    true},
        OptionsCase{"NoArguments", {}, true},
        OptionsCase{"FramesTwice", {"--frames", "1", "--frames", "2"}, false},
        OptionsCase{"NegativeFrames", {"--frames", "-1"}, false},
        OptionsCase{"FramesNotANumber", {"--frames", "ten"}, false},
        OptionsCase{"MissingValue", {"--frames"}, false},
        OptionsCase{"SeedTwice", {"--frames", "1", "--seed", "1", "--seed", "2"}, false},
        OptionsCase{"BadSeed", {"--frames", "1", "--seed", "x"}, false},
        OptionsCase{"UnknownOption", {"--frames", "1", "--fast"}, false},
        OptionsCase{"BareArgument", {"--frames", "1", "extra"}, false},
        OptionsCase{"DumpNoColon", {"--frames", "3", "--dump", "2"}, false},
        OptionsCase{"DumpNoFile", {"--frames", "3", "--dump", "2:"}, false},
        OptionsCase{"DumpBadFrame", {"--frames", "3", "--dump", "x:a.ppm"}, false},
        OptionsCase{"DumpLast", {"--frames", "3", "--dump", "last:a.png"}, true},
        OptionsCase{"DumpLastWithoutFile", {"--frames", "3", "--dump", "last:"}, false},
        OptionsCase{"ClipInFull",
                    {"--frames", "9", "--gif", "c.gif", "--from", "2", "--to", "5", "--scale", "8"},
                    true},
        OptionsCase{"ClipTwice", {"--gif", "a.gif", "--gif", "b.gif"}, false},
        OptionsCase{"ClipNoFile", {"--gif", ""}, false},
        OptionsCase{"ClipScaleTooLarge", {"--gif", "c.gif", "--scale", "9"}, false},
        OptionsCase{"ClipFromZero", {"--gif", "c.gif", "--from", "0"}, false},
        OptionsCase{"ClipToTwice", {"--gif", "c.gif", "--to", "3", "--to", "4"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseOptionsTest, KeepsValuesAndOrder) {
    // The dump for frame 5 comes before the one for frame 1, and extra b before a, so any sorting
    // would show. -0.5 begins with a dash and must still be read as the value of --seed.
    const char* argv[] = {"replay", "--extra", "b",          "--frames", "5",
                          "--dump", "5:x.ppm", "--seed",     "-0.5",     "--extra",
                          "a",      "--dump",  "1:dir:y.ppm"};
    replay::Options options;
    std::string error;
    ASSERT_TRUE(replay::parseOptions(std::size(argv), argv, {"--extra"}, options, error)) << error;
    EXPECT_EQ(options.frames, 5) << "--frames";
    EXPECT_TRUE(options.haveSeed) << "--seed was given";
    EXPECT_EQ(options.seed, -0.5) << "--seed";
    ASSERT_EQ(options.dumps.size(), 2u) << "both dumps kept";
    EXPECT_EQ(options.dumps[0].frame, 5) << "first dump";
    EXPECT_EQ(options.dumps[0].path, "x.ppm") << "first dump";
    EXPECT_EQ(options.dumps[1].frame, 1) << "second dump";
    EXPECT_EQ(options.dumps[1].path, "dir:y.ppm") << "only the first colon separates";
    ASSERT_EQ(options.extras.size(), 2u) << "both extras kept";
    EXPECT_EQ(options.extras[0].second, "b") << "extras in command-line order";
    EXPECT_EQ(options.extras[1].second, "a") << "extras in command-line order";
}

TEST(AppendSingleTest, ShortestTextReadsBackBitForBit) {
    const float values[] = {0.0f,    -0.0f,       0.1f,    1.0f / 3.0f, -2.5f,
                            1.0e20f, 16777216.0f, FLT_MAX, -FLT_MAX,    FLT_MIN,
                            1e-45f,  199.999985f, 3.0f,    0.099999994f};
    for (float v : values) {
        std::string text;
        replay::appendSingle(text, v);
        float back = std::strtof(text.c_str(), nullptr);
        // Bits tell -0 from 0, which a plain comparison of the floats would not.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(v))
            << "'" << text << "' does not read back as the single it came from";
        // A sign, nine digits, a point and an exponent such as e-38 make 1 + 9 + 1 + 4 = 15
        // characters.
        EXPECT_LE(text.size(), 15u) << "'" << text << "' is longer than a single needs";
    }
    std::string text;
    replay::appendSingle(text, 3.0f);
    EXPECT_EQ(text, "3") << "a whole single has no fraction";
    // appendSingle adds to what the string already holds; without clearing, the next text would be
    // 30.1.
    text.clear();
    replay::appendSingle(text, 0.1f);
    EXPECT_EQ(text, "0.1") << "the shortest text, not %.9g's 0.100000001";
}

TEST(AppendSingleTest, NonFiniteBecomesNull) {
    const float values[] = {std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};
    for (float v : values) {
        std::string text;
        // The sign of an infinity goes too: the negative one gives null, not -null.
        replay::appendSingle(text, v);
        EXPECT_EQ(text, "null") << "JSON has no NaN or infinity (value " << v << ")";
    }
}

TEST(JsonWriterTest, PutsCommasAndNestsAndStartsAfresh) {
    // A comma belongs before a key or element that follows a finished value in the same object or
    // array, never straight after an opening bracket or a key. Closing an inner array must bring
    // back the outer one's state: after [1,2] ends, the empty [] beside it still needs its comma.
    replay::JsonWriter json;
    json.beginObject();
    json.key("frame");
    json.integer(-3);
    json.key("x");
    json.single(0.5f);
    json.key("ok");
    json.boolean(true);
    json.key("list");
    json.beginArray();
    json.beginArray();
    json.integer(1);
    json.integer(2);
    json.endArray();
    json.beginArray();
    json.endArray();
    json.endArray();
    json.key("n");
    json.beginObject();
    json.endObject();
    json.endObject();
    EXPECT_EQ(json.text, R"({"frame":-3,"x":0.5,"ok":true,"list":[[1,2],[]],"n":{}})")
        << "one object with its commas";

    // A tmpfile is deleted when it is closed, so there is nothing to remove.
    std::FILE* sink = std::tmpfile();
    ASSERT_NE(sink, nullptr) << "a scratch file";
    json.writeLine(sink);
    std::fclose(sink);
    EXPECT_TRUE(json.text.empty()) << "writeLine starts a new line";
    // The object above ended as a finished value; if the writer still remembered it, this line
    // would begin with a comma.
    json.beginObject();
    json.key("a");
    json.integer(1);
    json.endObject();
    EXPECT_EQ(json.text, R"({"a":1})") << "no comma carried over from the line before";
}

TEST(WritePpmTest, WritesHeaderAndRgbDroppingAlpha) {
    // Pixels are 0xAARRGGBB: 0xFF102030 comes out as the bytes 10 20 30. 0x00FFFFFF has alpha 0
    // and must still give FF FF FF, so alpha is neither multiplied in nor used to skip a pixel.
    const std::uint32_t pixels[] = {0xFF102030u, 0x00FFFFFFu, 0xFF000000u,
                                    0x12ABCDEFu, 0xFF010203u, 0xFF040506u};
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("replay_common_test_" + std::to_string(::getpid()) + ".ppm");
    std::string error;
    ASSERT_TRUE(replay::writePpm(path.string(), pixels, 3, 2, error)) << error;
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses round the first iterator matter: without them this line would declare
    // a function named bytes.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::filesystem::remove(path);
    const std::string header = "P6\n3 2\n255\n";
    // Three by two pixels at three bytes each make 18. ASSERT ends the test on a wrong size,
    // before the loop below indexes into the bytes.
    ASSERT_EQ(bytes.size(), header.size() + 18) << "header plus three bytes a pixel";
    EXPECT_EQ(bytes.substr(0, header.size()), header) << "binary PPM header";
    const unsigned char expected[] = {0x10, 0x20, 0x30, 0xFF, 0xFF, 0xFF, 0, 0, 0,
                                      0xAB, 0xCD, 0xEF, 1,    2,    3,    4, 5, 6};
    for (std::size_t i = 0; i < sizeof expected; ++i) {
        // Plain char may be signed, and 0xAB would then compare as -85 and not 171.
        EXPECT_EQ(static_cast<unsigned char>(bytes[header.size() + i]), expected[i])
            << "byte " << i << " of the pixels";
    }
}

// A folder of its own for each test that writes files.
class FilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("replay_common_test_" + std::to_string(::getpid()));
        // Clears what an earlier run with the same process id may have left; some tests count the
        // entries in this folder.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string at(const std::string& name) const { return (dir_ / name).string(); }
    static void write(const std::string& path, const std::string& text) {
        // The temporary stream closes at the end of the statement, so the text is written out
        // before a later call reads the file.
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string read(const std::string& path) {
        // A file that cannot be opened reads as an empty string, the same as an empty file.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path dir_;
};

TEST_F(FilesTest, CheckDumpsRejectsWithoutTouchingAnyFile) {
    write(at("old.ppm"), "old picture");
    write(at("keys.txt"), "3 57\n");
    std::filesystem::create_directory(at("folder"));
    struct Case {
        const char* name;
        std::vector<replay::Dump> dumps;
        const char* names;  // what the message must contain
    };
    // A different string for the same file, so comparing paths as text would miss the clash. The
    // folder made above must exist for the system to walk into it and back.
    const std::string sameByAnotherName = dir_.string() + "/folder/../old.ppm";
    // With three frames, 0 and 4 each miss the range by one. In the last row the first dump is
    // fine and the second fails, which shows that old.ppm survives even when the error turns up
    // late. "No such file" is the system's own wording.
    const Case cases[] = {
        {"frame 0", {{0, at("a.ppm")}}, "not in 1..3"},
        {"past the last frame", {{4, at("a.ppm")}}, "not in 1..3"},
        {"one file twice", {{1, at("old.ppm")}, {2, sameByAnotherName}}, "two dumps"},
        {"a new file twice", {{1, at("new.ppm")}, {2, at("new.ppm")}}, "two dumps"},
        {"onto the key script", {{1, at("keys.txt")}}, "its own input"},
        {"a directory", {{1, at("folder")}}, "directory"},
        {"a missing directory", {{1, at("old.ppm")}, {2, at("none/b.ppm")}}, "No such file"},
    };
    for (const Case& c : cases) {
        replay::Options options;
        options.dumps = c.dumps;
        std::string error;
        EXPECT_FALSE(replay::checkDumps(options, 3, at("keys.txt"), error)) << c.name;
        EXPECT_NE(error.find(c.names), std::string::npos) << c.name << ": " << error;
        // The rows share one folder, so both files are checked after each row to tell which one
        // did the damage.
        EXPECT_EQ(read(at("old.ppm")), "old picture") << c.name << ": the old file is untouched";
        EXPECT_FALSE(std::filesystem::exists(at("new.ppm"))) << c.name << ": nothing created";
    }
    replay::Options good;
    good.dumps = {{1, at("old.ppm")}, {3, at("new.ppm")}};
    std::string error;
    EXPECT_TRUE(replay::checkDumps(good, 3, at("keys.txt"), error)) << error;
    // The three entries are old.ppm, keys.txt and folder. A new.ppm created as a trial and left
    // behind would make four.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 3)
        << "the check leaves no file behind";
}

TEST_F(FilesTest, WritePpmReplacesTheOldFileWhole) {
    write(at("p.ppm"), "old picture");
    const std::uint32_t pixel = 0xFF102030;
    std::string error;
    ASSERT_TRUE(replay::writePpm(at("p.ppm"), &pixel, 1, 1, error)) << error;
    // None of the three pixel bytes is zero, so the string takes the whole literal; a zero byte
    // would cut it short.
    EXPECT_EQ(read(at("p.ppm")), std::string("P6\n1 1\n255\n\x10\x20\x30"))
        << "the new picture, renamed into place";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1)
        << "no temporary file is left beside it";
}

TEST(WritePpmTest, UnwritablePathIsAnError) {
    const std::uint32_t pixel = 0;
    // A missing directory makes the write fail for any user, whereas file permissions would not
    // stop root.
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / "replay_common_test_no_such_dir" / "a.ppm";
    std::string error;
    EXPECT_FALSE(replay::writePpm(path.string(), &pixel, 1, 1, error)) << "no such directory";
    EXPECT_FALSE(error.empty()) << "the failure says what failed";
}

}  // namespace
