#include "fountain.h"

#include <facility/facility.h>
#include <facility/memory.h>
#include <gtest/gtest.h>

#include "page.h"

namespace fountain {
namespace {

using testing::litPixels;

class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override { facility::memory::reset(); }
    void TearDown() override {
        destroy(emitter);
        facility::memory::reset();
    }
    Emitter emitter;
};

TEST_F(ProgramTest, StartUpLeavesTheDemoEmitterAndPages) {
    ASSERT_EQ(startUp(emitter, 3.0), StartUp::ok) << "start-up on the in-memory screen";
    EXPECT_EQ(facility::screenWidth(), 800) << "mode 19 is 800 x 600";
    EXPECT_EQ(facility::screenHeight(), 600) << "mode 19 is 800 x 600";
    EXPECT_EQ(facility::memory::pageCount(), 2) << "two pages";
    EXPECT_EQ(facility::memory::workPage(), 1) << "drawing goes to page 1";
    EXPECT_EQ(facility::memory::visiblePage(), 0) << "page 0 is shown";
    EXPECT_EQ(emitter.capacity, 10000) << "capacity";
    EXPECT_EQ(emitter.rate, 10) << "rate";
    EXPECT_EQ(emitter.lifetime, 200) << "lifetime";
    EXPECT_EQ(emitter.mode, respawn) << "mode";
    EXPECT_EQ(emitter.flags, 7) << "started";
    EXPECT_EQ(emitter.released, 0) << "nothing released yet";
    EXPECT_TRUE(emitter.x == 0 && emitter.y == 0 && emitter.z == 0) << "at the corner";
}

TEST_F(ProgramTest, FirstFramesAtTheCorner) {
    ASSERT_EQ(startUp(emitter, 11.0), StartUp::ok) << "start-up";
    runFrame(emitter);
    const int shown = facility::memory::visiblePage();
    EXPECT_EQ(litPixels(shown), (testing::Picture{{0, 0}})) << "frame 1: one pixel at the corner";
    EXPECT_EQ(testing::pixelAt(shown, 0, 0), testing::white) << "frame 1: the pixel is white";

    runFrame(emitter);
    ASSERT_EQ(emitter.released, 20) << "frame 2 released ten more";
    for (int i = 0; i < 20; ++i) {
        const Particle& p = emitter.particles[i];
        if (i < 10) {
            EXPECT_TRUE(p.x >= 0 && p.x <= 2 && p.y >= 0 && p.y <= 2)
                << "frame 2: particle " << i << " at (" << p.x << ", " << p.y
                << "), not within two pixels of the corner";
        } else {
            EXPECT_TRUE(p.x == 0 && p.y == 0) << "frame 2: new particle " << i << " at the corner";
        }
    }
    const testing::Picture picture = litPixels(shown);
    EXPECT_EQ(picture, testing::expectedPicture(emitter)) << "frame 2 shows every particle";
    for (const auto& [x, y] : picture) {
        EXPECT_TRUE(x <= 2 && y <= 2) << "frame 2: pixel (" << x << ", " << y << ") too far out";
    }
}

}  // namespace
}  // namespace fountain
