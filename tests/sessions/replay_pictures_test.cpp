// The replays' pictures from the outside: a dump is a PNG when its name
// ends in .png and PPM otherwise, with the same pixels, and the last frame's
// dump is the page of the frame the run ended on; a clip, decoded with
// giflib, shows each frame's dump, enlarged, at the game's pace.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <pictures/gif.h>
#include <pictures/png.h>

#include <facility/facility.h>

#include "../scratch_folder.h"
#include "run_program.h"
#include "session_format.h"

namespace {

namespace fs = std::filesystem;

// A binary PPM as the replays write it; empty when it is not one.
pictures::Picture readPpm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxval = 0;
    in >> magic >> width >> height >> maxval;
    in.get();
    pictures::Picture p;
    if (magic != "P6" || maxval != 255 || width <= 0 || height <= 0) return p;
    std::vector<unsigned char> rgb(std::size_t(width) * height * 3);
    if (!in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()))) return p;
    p.width = width;
    p.height = height;
    for (std::size_t i = 0; i < rgb.size(); i += 3)
        p.pixels.push_back(0xFF000000u | rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
    return p;
}

bool startsWith(const std::string& path, const char* bytes, std::size_t count) {
    std::ifstream in(path, std::ios::binary);
    std::string head(count, '\0');
    return in.read(head.data(), std::streamsize(count)) && head == std::string(bytes, count);
}

class ReplayPicturesTest : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = tests::freshScratchFolder("replay_pictures_"); }
    void TearDown() override { tests::dropScratchFolder(dir_); }
    std::string at(const std::string& name) const { return (dir_ / name).string(); }

    sessions::Outcome replay(std::vector<std::string> args) {
        sessions::Run run;
        run.args = std::move(args);
        return sessions::runToEnd(run, dir_.string(), 60.0);
    }

    fs::path dir_;
};

TEST_F(ReplayPicturesTest, PngByNameAndTheLastFrame) {
    std::ofstream(at("esc.keys")) << "10\n1 1\n";  // Escape in frame 11
    const struct {
        const char* name;
        std::vector<std::string> args;
        int last;  // the frame the run ends on
    } cases[] = {
        {"arena to its last frame", {ARENA_REPLAY, "--frames", "4", "--seed", "3"}, 4},
        {"arena ended on Escape",
         {ARENA_REPLAY, "--frames", "100", "--seed", "3", "--keys", at("esc.keys")},
         11},
        {"lockcam", {ARENA_LOCKCAM_REPLAY, "--frames", "3", "--seed", "2"}, 3},
        {"fountain", {FOUNTAIN_REPLAY, "--frames", "5", "--seed", "1"}, 5},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        const std::string n = std::to_string(c.last);
        for (const std::string& dump : {n + ":" + at("page.png"), n + ":" + at("page.ppm"),
                                        "last:" + at("last.png"), "last:" + at("last.ppm")}) {
            args.push_back("--dump");
            args.push_back(dump);
        }
        const sessions::Outcome o = replay(args);
        ASSERT_EQ(o.status, 0) << c.name << ": " << o.err;
        EXPECT_TRUE(startsWith(at("page.png"), "\x89PNG\r\n\x1a\n", 8)) << c.name << ": a PNG";
        EXPECT_TRUE(startsWith(at("last.ppm"), "P6\n", 3)) << c.name << ": a PPM";
        const pictures::Picture ppm = readPpm(at("page.ppm"));
        ASSERT_FALSE(ppm.pixels.empty()) << c.name;
        pictures::Picture png, lastPng;
        std::string error;
        ASSERT_TRUE(pictures::readPngFile(at("page.png"), png, error)) << c.name << ": " << error;
        ASSERT_TRUE(pictures::readPngFile(at("last.png"), lastPng, error))
            << c.name << ": " << error;
        EXPECT_TRUE(png.pixels == ppm.pixels) << c.name << ": the PNG holds the page of the PPM";
        EXPECT_TRUE(lastPng.pixels == ppm.pixels) << c.name << ": last is frame " << c.last;
        EXPECT_TRUE(readPpm(at("last.ppm")).pixels == ppm.pixels) << c.name;
        for (const char* name : {"page.png", "page.ppm", "last.png", "last.ppm"})
            fs::remove(at(name));
    }
}

TEST_F(ReplayPicturesTest, ClipPicturesAreTheDumpsOfTheFramesShownAtFiftyASecond) {
    std::ofstream(at("fly.keys")) << "90 72 77\n";  // flying: Up and Right held
    const struct {
        const char* name;
        std::vector<std::string> args;
        int from, to, scale;  // the frames the clip should hold, and its scale
    } cases[] = {
        {"arena flying, the whole run",
         {ARENA_REPLAY, "--frames", "90", "--seed", "3", "--keys", at("fly.keys")},
         1,
         90,
         1},
        {"lockcam, frames 5 to 12 at scale 3",
         {ARENA_LOCKCAM_REPLAY, "--frames", "20", "--seed", "4", "--keys", at("fly.keys"), "--from",
          "5", "--to", "12", "--scale", "3"},
         5,
         12,
         3},
        {"fountain, from frame 20 to its end",
         {FOUNTAIN_REPLAY, "--frames", "30", "--seed", "1", "--from", "20", "--scale", "2"},
         20,
         30,
         2},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--gif", at("clip.gif")});
        for (int frame = c.from; frame <= c.to; ++frame) {
            args.push_back("--dump");
            args.push_back(std::to_string(frame) + ":" + at(std::to_string(frame) + ".png"));
        }
        const sessions::Outcome o = replay(args);
        ASSERT_EQ(o.status, 0) << c.name << ": " << o.err;
        pictures::Clip clip;
        std::string error;
        ASSERT_TRUE(pictures::readGifFile(at("clip.gif"), clip, error)) << c.name << ": " << error;
        // 50 pictures a second, each 2 hundredths: the one for slot k is the
        // last frame finished by its end, (k + 1) / 50 s into the clip.
        const int frames = c.to - c.from + 1;
        ASSERT_EQ(clip.frames.size(), std::size_t((frames * 5 + 5) / 6))
            << c.name << ": pictures for " << frames << " frames";
        for (std::size_t k = 0; k < clip.frames.size(); ++k) {
            const int frame = c.from - 1 + std::min(frames, int(k + 1) * 6 / 5);
            ASSERT_EQ(clip.delays[k], 2) << c.name << ": the delay of picture " << k;
            pictures::Picture page;
            ASSERT_TRUE(pictures::readPngFile(at(std::to_string(frame) + ".png"), page, error))
                << error;
            const pictures::Picture& shown = clip.frames[k];
            ASSERT_EQ(shown.width, page.width * c.scale) << c.name;
            ASSERT_EQ(shown.height, page.height * c.scale) << c.name;
            for (int y = 0; y < shown.height; ++y) {
                for (int x = 0; x < shown.width; ++x) {
                    ASSERT_EQ(shown.pixels[std::size_t(y) * shown.width + x],
                              page.pixels[std::size_t(y / c.scale) * page.width + x / c.scale])
                        << c.name << ": picture " << k << " (frame " << frame << "), pixel (" << x
                        << ", " << y << ")";
                }
            }
        }
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::ofstream(at("fly.keys")) << "90 72 77\n";
    }
}

TEST_F(ReplayPicturesTest, AnUnpacedSessionClipsAtTheTimesItsFramesWereSeen) {
    // 300 frames in half a second, 600 a second, the last one Escape: the
    // clip's 25 pictures of 2 hundredths each are frames 12, 24, ... 300, and
    // the frames between are left out, undrawn.
    facility::KeyRecord none, escape;
    escape.set(1);
    std::ofstream(at("f.session"))
        << session::format::headerLines("fountain", facility::randomGeneratorName(), 2.5)
        << session::format::timeLine(0, 0) << session::format::keyLine(299, none)
        << session::format::timeLine(150, 0.25) << session::format::keyLine(1, escape)
        << session::format::timeLine(300, 0.5);
    sessions::Outcome o =
        replay({FOUNTAIN_REPLAY, "--session", at("f.session"), "--gif", at("clip.gif")});
    ASSERT_EQ(o.status, 0) << o.err;
    std::vector<std::string> dumps = {FOUNTAIN_REPLAY, "--session", at("f.session")};
    for (int frame = 12; frame <= 300; frame += 12) {
        dumps.push_back("--dump");
        dumps.push_back(std::to_string(frame) + ":" + at(std::to_string(frame) + ".png"));
    }
    o = replay(dumps);
    ASSERT_EQ(o.status, 0) << o.err;
    pictures::Clip clip;
    std::string error;
    ASSERT_TRUE(pictures::readGifFile(at("clip.gif"), clip, error)) << error;
    ASSERT_EQ(clip.frames.size(), 25u) << "50 pictures a second for half a second";
    for (std::size_t k = 0; k < clip.frames.size(); ++k) {
        const int frame = 12 * int(k + 1);
        EXPECT_EQ(clip.delays[k], 2) << "picture " << k;
        pictures::Picture page;
        ASSERT_TRUE(pictures::readPngFile(at(std::to_string(frame) + ".png"), page, error))
            << error;
        ASSERT_TRUE(clip.frames[k].pixels == page.pixels)
            << "picture " << k << " is not the page of frame " << frame;
    }
}

}  // namespace
