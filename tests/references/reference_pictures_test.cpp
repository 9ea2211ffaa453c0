// A few frames of each program, drawn by the replay programs on the
// in-memory backend, against the committed pictures, pixel for pixel. The
// arena's frames come from the golden runs' key scripts. A build configured
// with -DREGENERATE_REFERENCES=ON writes the pictures instead; review them
// before committing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/wait.h>

#include "pictures.h"

namespace references {
namespace {

namespace fs = std::filesystem;

struct Reference {
    const char* name;    // the picture's file name, without .png
    const char* replay;  // the replay program that draws it
    const char* seed;
    const char* keys;  // a golden key script, or nothing held
    int frame;         // the frame whose page is compared
};

void PrintTo(const Reference& r, std::ostream* out) {
    *out << r.name;
}

const Reference table[] = {
    {"arena_fight_0001", ARENA_REPLAY, "7", "inertial_fight.keys", 1},
    {"arena_fight_0100", ARENA_REPLAY, "7", "inertial_fight.keys", 100},
    {"arena_corner_0600", ARENA_REPLAY, "3", "inertial_corner.keys", 600},
    {"arena_lockcam_fight_0100", ARENA_LOCKCAM_REPLAY, "7", "lockcam_fight.keys", 100},
    {"arena_lockcam_escape_0360", ARENA_LOCKCAM_REPLAY, "11.5", "lockcam_escape.keys", 360},
    {"fountain_0030", FOUNTAIN_REPLAY, "3", nullptr, 30},
    {"fountain_0250", FOUNTAIN_REPLAY, "3", nullptr, 250},
    {"fountain_1200", FOUNTAIN_REPLAY, "3", nullptr, 1200},
};

class ReferencePictureTest : public ::testing::TestWithParam<Reference> {};

TEST_P(ReferencePictureTest, PageMatchesThePicture) {
    const Reference& r = GetParam();
    const fs::path work = fs::path(ACTUAL_DIR);
    fs::create_directories(work);
    const std::string ppm = (work / (std::string(r.name) + ".ppm")).string();
    const std::string frame = std::to_string(r.frame);
    // Every argument is a plain word or a path without quotes.
    std::string command = std::string("'") + r.replay + "' --frames " + frame + " --seed " +
                          r.seed + " --dump '" + frame + ":" + ppm + "'";
    if (r.keys != nullptr) command += std::string(" --keys '") + GOLDEN_DIR + "/" + r.keys + "'";
    command += " >/dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the replay ran: " << command;

    Picture actual;
    std::string error;
    ASSERT_TRUE(readPpm(ppm, actual, error)) << error;
    fs::remove(ppm);
    const std::string reference = std::string(REFERENCE_DIR) + "/" + r.name + ".png";
    if (REGENERATE_REFERENCES) {
        ASSERT_TRUE(writePng(reference, actual, error)) << error;
        std::printf("wrote %s\n", reference.c_str());
        return;
    }

    Picture expected;
    ASSERT_TRUE(readPng(reference, expected, error))
        << error << " (a build with -DREGENERATE_REFERENCES=ON writes it)";
    const std::string differs = difference(expected, actual);
    // The picture of a failed run, left for a look until the next pass.
    const std::string seen = (work / (std::string(r.name) + ".png")).string();
    fs::remove(seen);
    if (!differs.empty()) {
        std::string written = "the actual picture is " + seen;
        if (!writePng(seen, actual, error)) written = error;
        ADD_FAILURE() << r.name << ": " << differs << "; " << written;
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, ReferencePictureTest, ::testing::ValuesIn(table),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace references
