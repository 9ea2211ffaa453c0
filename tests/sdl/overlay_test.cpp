// Where the player's status goes on an output: in the bars beside or above
// the picture when they have room, at the largest scale that fits, else over
// the picture; never over the picture while a bar could take it.
#include <gtest/gtest.h>

#include <string>

#include "sdl/overlay.h"

namespace {

using facility::sdl::layOutStatus;
using facility::sdl::StatusLayout;

struct Case {
    const char* name;
    const char* text;
    int width, height;  // the output
    SDL_Rect view;      // the picture on it
    // When false, the test stops after comparing this field, and the two expectations below it go
    // unused.
    bool shown;
    bool overPicture;
    int scale;
};

// googletest finds this by its name and the argument's type, and prints the case's name instead of
// its raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

const char* status = "frame 1200\n0:20.00\nspeed 1/8x\npaused\nend";
const char* leaving = "frame 1200\nleft the recording at frame 100";

// At scale 2 the five status lines, 10 cells at the widest, need 168 by 88 pixels and fit a
// 240-pixel side bar or the 260 pixels above the tall window's picture. Bars of 30 pixels cannot
// take even scale 1, which needs 84, so that case goes over the picture.
const Case cases[] = {
    {"FullScreenBesideThePicture", status, 1920, 1080, {240, 0, 1440, 1080}, true, false, 2},
    {"LargerOutputLargerText", status, 3840, 2160, {480, 0, 2880, 2160}, true, false, 4},
    {"LongLinePartedToFitTheBar", leaving, 1920, 1080, {240, 0, 1440, 1080}, true, false, 2},
    {"TallWindowAboveThePicture", status, 640, 1000, {0, 260, 640, 480}, true, false, 2},
    {"WindowOfThePicturesShapeOverIt", status, 640, 480, {0, 0, 640, 480}, true, true, 1},
    {"NarrowBarsOverThePicture", status, 700, 480, {30, 0, 640, 480}, true, true, 1},
    {"TinyPictureStillShowsWhatFits", status, 60, 20, {0, 0, 60, 20}, true, true, 1},
    {"NothingToShow", "", 1920, 1080, {240, 0, 1440, 1080}, false, false, 1},
    {"OnlyNewlines", "\n\n", 1920, 1080, {240, 0, 1440, 1080}, false, false, 1},
};

// Shared edges count as inside, so a box flush with the output's border passes.
bool inside(const SDL_Rect& inner, const SDL_Rect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

class StatusLayoutTest : public ::testing::TestWithParam<Case> {};

TEST_P(StatusLayoutTest, GoesWhereThereIsRoom) {
    const Case& c = GetParam();
    const StatusLayout s = layOutStatus(c.text, c.width, c.height, c.view);
    ASSERT_EQ(s.shown, c.shown);
    if (!c.shown) return;
    EXPECT_EQ(s.overPicture, c.overPicture);
    EXPECT_EQ(s.scale, c.scale);
    const SDL_Rect output{0, 0, c.width, c.height};
    EXPECT_TRUE(inside(s.box, output)) << "the box stays on the output";
    if (c.overPicture) {
        EXPECT_TRUE(inside(s.box, c.view)) << "over the picture, within it";
    } else {
        EXPECT_FALSE(SDL_HasIntersection(&s.box, &c.view)) << "in a bar, clear of the picture";
        std::size_t widest = 0;
        for (const std::string& line : s.lines)
            widest = std::max(widest, line.size());
        // A cell is 8 pixels square times the scale, and the border adds 4 times the scale in all:
        // 10 cells at scale 2 give 160 + 8 = 168.
        EXPECT_EQ(s.box.w, static_cast<int>(widest) * 8 * s.scale + 4 * s.scale)
            << "the box is the lines' cells and a border";
        EXPECT_EQ(s.box.h, static_cast<int>(s.lines.size()) * 8 * s.scale + 4 * s.scale);
    }
}

// The case names become part of the test names, so they must be unique and hold no blanks or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Table, StatusLayoutTest, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StatusLinesTest, WholeLinesKeptAndALongOnePartedAtBlanks) {
    const StatusLayout whole = layOutStatus(status, 1920, 1080, {240, 0, 1440, 1080});
    EXPECT_EQ(whole.lines,
              (std::vector<std::string>{"frame 1200", "0:20.00", "speed 1/8x", "paused", "end"}));
    // With 13 cells, "left the" cannot take "recording", which would make 18; "recording at" fills
    // 12 and leaves "frame 100" for a line of its own.
    const StatusLayout parted = layOutStatus(leaving, 1920, 1080, {240, 0, 1440, 1080});
    EXPECT_EQ(parted.lines,
              (std::vector<std::string>{"frame 1200", "left the", "recording at", "frame 100"}))
        << "13 cells to a line in a 240-pixel bar at scale 2";
}

}  // namespace
