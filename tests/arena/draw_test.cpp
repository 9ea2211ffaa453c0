// What a player sees: stars, planets, the ship, the border and the
// read-outs, checked pixel by pixel on the page that was drawn.
#include <string>
#include <vector>

#include "arena_fixture.h"

namespace arena_test {
namespace {

constexpr std::uint32_t background = facility::backgroundColour;
constexpr std::uint32_t white = 0xFFFFFFFFu;
constexpr std::uint32_t red = 0xFFFA0000u;
constexpr std::uint32_t darkBlue = 0xFF0275BEu;

class DrawTest : public ArenaTest {
  protected:
    void SetUp() override {
        ArenaTest::SetUp();
        for (auto& s : arena::stars)
            s = arena::GameObject{};
        for (auto& p : arena::planets)
            p = arena::GameObject{};
        clearWorkPage();
    }
};

struct Pixel {
    int x, y;
    std::uint32_t colour;
};

struct StarCase {
    const char* name;
    int kind;
    int cameraX;
    std::vector<Pixel> pixels;
};

TEST_F(DrawTest, EachStarKindLightsItsPixels) {
    const StarCase cases[] = {
        {"kind 1", 1, 0, {{100, 100, 0xFFFFFFFFu}, {101, 100, background}}},
        {"kind 2", 2, 0, {{100, 100, 0xFFCDCDCDu}}},
        {"kind 3", 3, 0, {{100, 100, 0xFF646464u}}},
        {"kind 4", 4, 0, {{100, 100, 0xFF969696u}, {100, 101, background}}},
        {"kind 5: a cross with a bright centre",
         5,
         0,
         {{100, 100, 0xFFFAFAFAu},
          {99, 100, 0xFF5A5A5Au},
          {101, 100, 0xFF5A5A5Au},
          {100, 99, 0xFF5A5A5Au},
          {100, 101, 0xFF5A5A5Au},
          {99, 99, background},
          {102, 100, background}}},
        {"kind 6", 6, 0, {{100, 100, 0xFFAAAAAAu}, {99, 100, 0xFF323232u}}},
        {"kind 7 is skipped", 7, 0, {{100, 100, background}}},
        {"the camera 10 to the right moves it 10 left", 1, 10, {{90, 100, 0xFFFFFFFFu}}},
    };
    for (const StarCase& c : cases) {
        clearWorkPage();
        arena::stars[1].x = 100.0f;
        arena::stars[1].y = 100.0f;
        arena::stars[1].kind = c.kind;
        setCamera(c.cameraX, 0);
        arena::drawStars();
        for (const Pixel& p : c.pixels) {
            EXPECT_EQ(workPixel(p.x, p.y), p.colour)
                << c.name << " at (" << p.x << ", " << p.y << ")";
        }
    }
}

TEST_F(DrawTest, APlanetIsAFilledDiscWithADarkerRing) {
    arena::planets[2] = arena::GameObject{};
    arena::planets[2].x = 300.0f;
    arena::planets[2].y = 200.0f;
    arena::planets[2].kind = 2;  // radius 40
    setCamera(0, 0);
    arena::drawPlanets();
    EXPECT_EQ(workPixel(300, 200), 0xFFFFFF80u) << "the disc's centre";
    EXPECT_EQ(workPixel(320, 200), 0xFFFFFF80u) << "inside the disc";
    EXPECT_EQ(workPixel(350, 200), background) << "outside radius 40";
    int ring = 0;
    for (int x = 330; x < 350; ++x)
        ring += workPixel(x, 200) == 0xFFCDCD58u;
    EXPECT_GT(ring, 0) << "the outline lies on the disc's edge";
}

struct BorderCase {
    const char* name;
    int cameraX, cameraY;
    std::vector<Pixel> pixels;
};

TEST_F(DrawTest, TheBorderLiesOnTheScreenEdgesAtBothCameraClamps) {
    const BorderCase cases[] = {
        {"camera at (0, 0): top row and left column",
         0,
         0,
         {{0, 0, white},
          {320, 0, white},
          {639, 0, white},
          {0, 240, white},
          {0, 479, white},
          {1, 1, background},
          {639, 479, background}}},
        {"camera at (1360, 1520): right column and bottom row",
         1360,
         1520,
         {{639, 0, white},
          {639, 240, white},
          {0, 479, white},
          {320, 479, white},
          {639, 479, white},
          {638, 478, background},
          {0, 0, background}}},
    };
    for (const BorderCase& c : cases) {
        clearWorkPage();
        setCamera(c.cameraX, c.cameraY);
        arena::drawBorder();
        for (const Pixel& p : c.pixels) {
            EXPECT_EQ(workPixel(p.x, p.y), p.colour)
                << c.name << " at (" << p.x << ", " << p.y << ")";
        }
    }
}

struct NoseCase {
    const char* name;
    int heading;
    Pixel nose, beyond;
};

TEST_F(DrawTest, TheShipsNosePointsAlongTheHeading) {
    const NoseCase cases[] = {
        {"heading 0 points up", 0, {320, 230, red}, {320, 229, background}},
        {"heading 90 points right", 90, {330, 240, red}, {331, 240, background}},
    };
    for (const NoseCase& c : cases) {
        clearWorkPage();
        setCamera(680, 760);
        arena::mainAngleDeg = c.heading;
        arena::mainAngle = arena::degreesToRadians(c.heading);
        arena::drawShip();
        EXPECT_EQ(workPixel(c.nose.x, c.nose.y), c.nose.colour) << c.name << ": the nose";
        EXPECT_EQ(workPixel(c.beyond.x, c.beyond.y), c.beyond.colour)
            << c.name << ": nothing beyond it";
        EXPECT_EQ(workPixel(320, 240), background) << c.name << ": the outline is hollow";
    }
}

// The read-outs are compared with the facility's own rendering of the
// expected texts, glyph pixel by glyph pixel, in the read-out colour.
std::vector<std::uint32_t> readoutMask(int page) {
    std::vector<std::uint32_t> mask;
    for (int y = 0; y < 100; ++y) {
        for (int x = 320; x < screenW; ++x)
            mask.push_back(pagePixel(page, x, y) == darkBlue);
    }
    return mask;
}

TEST_F(DrawTest, TheFirstFrameShowsTheStartingReadouts) {
    // A fresh world with its stars, as the player first sees it.
    facility::memory::reset();
    arena::zeroState();
    arena::startUp(1.0);
    hold({});
    arena::frameWork();
    const int drawn = arena::workPage ^ 1;
    const std::vector<std::uint32_t> shown = readoutMask(drawn);

    facility::setPages(drawn, drawn ^ 1);
    facility::clearScreen();
    std::vector<std::pair<int, std::string>> expected = {
        {10, "Main object's angle:0"},
        {30, "CameraX:680"},
        {40, "CameraY:760"},
        {50, "mainX:1000"},
        {60, "mainY:1000"},
    };
    if constexpr (!arena::lockedCamera) {
        expected.push_back({70, "camera_xinertia:0"});
        expected.push_back({80, "camera_yinertia:0"});
    }
    for (const auto& [y, text] : expected) {
        facility::drawText(320, static_cast<float>(y), text, darkBlue);
    }
    const std::vector<std::uint32_t> reference = readoutMask(drawn);
    int differing = 0;
    for (std::size_t i = 0; i < shown.size(); ++i)
        differing += shown[i] != reference[i];
    EXPECT_EQ(differing, 0) << "read-out pixels differ from the expected texts"
                            << (arena::lockedCamera ? " (five read-outs)" : " (seven read-outs)");
    int lit = 0;
    for (std::uint32_t on : reference)
        lit += on;
    EXPECT_GT(lit, 100) << "the reference texts were drawn";
}

TEST_F(DrawTest, TheCompassAndKeyHintsAreDrawnEveryFrame) {
    arena::drawOverlay();
    EXPECT_EQ(workPixel(50, 80), white) << "the cross's left end";
    EXPECT_EQ(workPixel(80, 110), white) << "the cross's lower end";
    int hints = 0;
    for (int y = 200; y < 218; ++y) {
        for (int x = 12; x < 100; ++x)
            hints += workPixel(x, y) == 0xFF00B0D6u;
    }
    EXPECT_GT(hints, 50) << "the AI key hints in light blue";
}

}  // namespace
}  // namespace arena_test
