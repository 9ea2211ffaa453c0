// The in-memory backend: scripted keys, the virtual clock, sleeping.
#include <gtest/gtest.h>

#include "facility/facility.h"
#include "facility/memory.h"
#include "facility/testing.h"

namespace facility {
namespace {

class MemoryBackendTest : public ::testing::Test {
  protected:
    void SetUp() override { memory::reset(); }
    void TearDown() override { memory::reset(); }
};

TEST_F(MemoryBackendTest, KeysAreDownWhileHeld) {
    EXPECT_EQ(keyDown(1), 0) << "nothing held after reset";
    memory::setKey(1, true);
    memory::setKey(57, true);
    EXPECT_EQ(keyDown(1), -1);
    EXPECT_EQ(keyDown(57), -1);
    EXPECT_EQ(keyDown(2), 0);
    memory::setKey(1, false);
    EXPECT_EQ(keyDown(1), 0) << "released";
    memory::releaseKeys();
    EXPECT_EQ(keyDown(57), 0) << "all released";
    memory::setKey(127, true);
    EXPECT_EQ(keyDown(127), -1) << "the last code";
}

TEST_F(MemoryBackendTest, CodesOutsideTheTableAreNeverDown) {
    for (const int code : {-1, 128, 1000, -2147483647 - 1}) {
        memory::setKey(code, true);
        EXPECT_EQ(keyDown(code), 0) << "code " << code;
    }
}

TEST_F(MemoryBackendTest, OnlySleepingMovesTheClock) {
    EXPECT_EQ(clockSeconds(), 0.0) << "starts at 0";
    EXPECT_EQ(clockSeconds(), 0.0) << "reading does not move it";
    sleepMs(16);
    EXPECT_DOUBLE_EQ(clockSeconds(), 0.016);
    sleepMs(0);
    sleepMs(-5);
    EXPECT_DOUBLE_EQ(clockSeconds(), 0.016) << "0 or less returns at once";
    sleepMs(1000);
    EXPECT_DOUBLE_EQ(clockSeconds(), 1.016);
    memory::reset();
    EXPECT_EQ(clockSeconds(), 0.0) << "reset sets it back";
}

TEST_F(MemoryBackendTest, WaitingForAKeyEndsAtOnce) {
    memory::setKey(1, true);  // a press not yet consumed
    sleepMs(-1);
    EXPECT_EQ(clockSeconds(), 0.0) << "the pending press ended the wait without time passing";
    EXPECT_EQ(keyDown(1), -1) << "the key is still held";
    sleepMs(-1);  // nothing pending: nothing could ever press a key here
    EXPECT_EQ(clockSeconds(), 0.0);
}

TEST_F(MemoryBackendTest, ResetClosesAndFailOpenFails) {
    ASSERT_EQ(openScreen(64, 48, 32, 2, 0, 0), 0);
    memory::reset();
    EXPECT_EQ(screenWidth(), 0) << "reset closes the screen";
    memory::failOpen(true);
    EXPECT_NE(openScreen(64, 48, 32, 2, 0, 0), 0);
    EXPECT_NE(openScreen(19, 32, 2, 1, 0), 0) << "full screen fails the same";
    memory::reset();
    EXPECT_EQ(openScreen(64, 48, 32, 2, 1, 0), 0) << "reset lets it open again";
}

}  // namespace
}  // namespace facility
