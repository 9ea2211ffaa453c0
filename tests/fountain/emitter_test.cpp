#include "emitter.h"

#include <facility/facility.h>
#include <facility/memory.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "page.h"

namespace fountain {
namespace {

using testing::expectedPicture;
using testing::litPixels;

class EmitterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        facility::memory::reset();
        ASSERT_EQ(facility::openScreen(800, 600, 32, 2, 0, 0), 0) << "in-memory screen";
        facility::setPages(1, 0);
        facility::seedRandom(1234.5);
    }
    void TearDown() override {
        destroy(emitter);
        facility::memory::reset();
    }

    void make(int count, int rate, std::int8_t mode, int lifetime) {
        init(emitter, count, rate);
        emitter.mode = mode;
        emitter.lifetime = lifetime;
        start(emitter);
    }

    // Draws on a clear work page and returns what it shows.
    testing::Picture drawn() {
        facility::clearScreen();
        draw(emitter);
        return litPixels(facility::memory::workPage());
    }

    Emitter emitter;
};

TEST_F(EmitterTest, DefaultConstructionAndUpdateOnIt) {
    EXPECT_EQ(emitter.lifetime, 100) << "lifetime defaults to 100";
    for (int pass = 0; pass < 2; ++pass) {
        const char* when = pass == 0 ? "constructed" : "after update";
        EXPECT_EQ(emitter.x, 0) << when;
        EXPECT_EQ(emitter.y, 0) << when;
        EXPECT_EQ(emitter.z, 0) << when;
        EXPECT_EQ(emitter.capacity, 0) << when;
        EXPECT_EQ(emitter.released, 0) << when;
        EXPECT_EQ(emitter.rate, 0) << when;
        EXPECT_EQ(emitter.lifetime, 100) << when;
        EXPECT_EQ(emitter.mode, 0) << when;
        EXPECT_EQ(emitter.expired, 0) << when;
        EXPECT_EQ(emitter.flags, 0) << when;
        EXPECT_EQ(emitter.particles, nullptr) << when;
        update(emitter);
    }
    EXPECT_TRUE(drawn().empty()) << "a default emitter plots nothing";
}

// The state after a number of updates, from init (or none) on.
struct StateCase {
    const char* name;
    int count;
    int rate;
    std::int8_t mode;
    int lifetime;
    int startFlags;  // set after init; 7 is what start sets
    int updates;
    int released;
    int flags;
    int expired;
    int drawable;  // released particles that draw's rule lets through
};

// Tests are named by their row; print the row by its name too.
void PrintTo(const StateCase& c, std::ostream* out) {
    *out << c.name;
}

class EmitterStateTest : public EmitterTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(EmitterStateTest, AfterUpdates) {
    const StateCase& c = GetParam();
    init(emitter, c.count, c.rate);
    emitter.mode = c.mode;
    emitter.lifetime = c.lifetime;
    emitter.flags = static_cast<std::uint8_t>(c.startFlags);
    for (int u = 1; u <= c.updates; ++u) {
        update(emitter);
        ASSERT_GE(emitter.released, 0) << "update " << u;
        ASSERT_LE(emitter.released, emitter.capacity) << "update " << u;
        if (c.mode == respawn) {
            for (int i = 0; i < emitter.released; ++i) {
                const Particle& p = emitter.particles[i];
                ASSERT_EQ(p.live, 1) << "mode 2 leaves every released particle live; update " << u
                                     << ", particle " << i;
                ASSERT_TRUE(p.life >= 1 && p.life <= c.lifetime)
                    << "mode 2 life in 1..lifetime; update " << u << ", particle " << i << ", life "
                    << p.life;
            }
        }
    }
    EXPECT_EQ(emitter.capacity, c.count < 0 ? 0 : c.count) << "capacity";
    EXPECT_EQ(emitter.rate, c.rate) << "rate";
    EXPECT_EQ(emitter.released, c.released) << "released";
    EXPECT_EQ(emitter.flags, c.flags) << "flags";
    EXPECT_EQ(emitter.expired, c.expired) << "expired";
    int drawable = 0;
    for (int i = 0; i < emitter.released; ++i) {
        const Particle& p = emitter.particles[i];
        drawable += (emitter.flags & visible) && (p.life != 0 || emitter.mode == noAgeing);
    }
    EXPECT_EQ(drawable, c.drawable) << "particles draw lets through";
    EXPECT_EQ(drawn(), expectedPicture(emitter)) << "the picture shows exactly those particles";
}

INSTANTIATE_TEST_SUITE_P(
    Table, EmitterStateTest,
    ::testing::Values(
        // name, count, rate, mode, lifetime, startFlags, updates -> released, flags, expired,
        // drawable
        StateCase{"InitZero", 0, 10, 2, 200, 7, 3, 0, 7, 0, 0},
        StateCase{"InitNegative", -5, 10, 2, 200, 7, 3, 0, 7, 0, 0},
        StateCase{"NotStarted", 10, 3, 0, 100, 0, 3, 0, 0, 0, 0},
        StateCase{"VisibleNotMoving", 5, 2, 0, 100, 3, 2, 4, 3, 0, 4},
        StateCase{"RateAboveCapacity", 5, 8, 0, 100, 7, 1, 5, 6, 0, 5},
        StateCase{"RateEqualsCapacityFirstUpdate", 5, 5, 0, 100, 7, 1, 5, 7, 0, 5},
        StateCase{"RateEqualsCapacitySecondUpdate", 5, 5, 0, 100, 7, 2, 5, 6, 0, 5},
        StateCase{"StreamUpdate1", 10000, 10, 2, 200, 7, 1, 10, 7, 0, 10},
        StateCase{"StreamUpdate999", 10000, 10, 2, 200, 7, 999, 9990, 7, 0, 9990},
        StateCase{"StreamUpdate1000", 10000, 10, 2, 200, 7, 1000, 10000, 7, 0, 10000},
        StateCase{"StreamUpdate1001", 10000, 10, 2, 200, 7, 1001, 10000, 6, 0, 10000},
        StateCase{"NoAgeingLongRun", 4, 2, 0, 3, 7, 20, 4, 6, 0, 4},
        StateCase{"RespawnLongRun", 4, 2, 2, 3, 7, 20, 4, 6, 0, 4},
        StateCase{"OneShotFirstExpiries", 4, 2, 1, 3, 7, 4, 4, 6, 2, 2},
        StateCase{"OneShotLastExpiry", 4, 2, 1, 3, 7, 5, 4, 6, 4, 0},
        StateCase{"OneShotLongAfter", 4, 2, 1, 3, 7, 30, 4, 6, 4, 0},
        StateCase{"UnknownModeNeverExpires", 4, 2, 5, 3, 7, 20, 4, 6, 0, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EmitterTest, InitFillsEveryParticleWithZero) {
    init(emitter, 50, 5);
    ASSERT_NE(emitter.particles, nullptr) << "storage for 50 particles";
    for (int i = 0; i < 50; ++i) {
        const Particle& p = emitter.particles[i];
        EXPECT_TRUE(p.x == 0 && p.y == 0 && p.z == 0 && p.vx == 0 && p.vy == 0 && p.vz == 0 &&
                    p.life == 0 && p.live == 0)
            << "particle " << i << " not zero-filled";
    }
    EXPECT_EQ(emitter.released, 0) << "init releases nothing";
    EXPECT_EQ(emitter.flags, 0) << "init leaves flags alone";
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define FOUNTAIN_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define FOUNTAIN_SANITIZED 1
#endif
#endif

// Death tests need a child process, which WebAssembly has not.
#if !defined(FOUNTAIN_SANITIZED) && GTEST_HAS_DEATH_TEST
// Runs in a child: 3.2 GB of particles under a 512 MB address-space limit.
[[noreturn]] void initUnderMemoryLimit() {
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = rlim_t{512} << 20;
    setrlimit(RLIMIT_AS, &limit);
    Emitter emitter;
    init(emitter, 100'000'000, 10);
    start(emitter);
    update(emitter);
    draw(emitter);
    const bool empty =
        emitter.capacity == 0 && emitter.particles == nullptr && emitter.released == 0;
    std::exit(empty ? 0 : 1);
}
#endif

TEST(EmitterStorageTest, InitWithoutStorageLeavesAnEmptyEmitter) {
#ifdef FOUNTAIN_SANITIZED
    GTEST_SKIP() << "a sanitizer's allocator cannot run under an address-space limit";
#elif !GTEST_HAS_DEATH_TEST
    GTEST_SKIP() << "no child processes to run the limit in";
#else
    EXPECT_EXIT(initUnderMemoryLimit(), ::testing::ExitedWithCode(0), "")
        << "init must leave capacity 0 and no array, and throw nothing";
#endif
}

TEST_F(EmitterTest, DrawBeforeFirstUpdatePlotsNothing) {
    make(10, 10, noAgeing, 100);
    EXPECT_TRUE(drawn().empty()) << "nothing is released before the first update";
}

TEST_F(EmitterTest, DrawHonoursTheVisibleBit) {
    make(10, 10, noAgeing, 100);
    update(emitter);
    EXPECT_EQ(drawn(), (testing::Picture{{0, 0}})) << "ten particles at the corner";
    EXPECT_EQ(testing::pixelAt(facility::memory::workPage(), 0, 0), testing::white)
        << "particles are white";
    emitter.flags &= ~visible;
    EXPECT_TRUE(drawn().empty()) << "bit 1 clear: nothing drawn";
}

TEST_F(EmitterTest, SpawnTakesNoRandomAndMovesTakeThreeInIndexOrder) {
    emitter.x = 30;
    emitter.y = 40;
    emitter.z = -5;
    make(3, 1, respawn, 200);
    std::vector<std::vector<Particle>> after;
    for (int u = 0; u < 4; ++u) {
        update(emitter);
        after.emplace_back(emitter.particles, emitter.particles + emitter.released);
    }

    // The same stream again, drawn by hand: update u spawns particle u-1 and
    // moves those before it, x, y, z each.
    facility::seedRandom(1234.5);
    std::vector<Particle> model;
    for (int u = 0; u < 4; ++u) {
        for (Particle& p : model) {
            float* axes[] = {&p.x, &p.y, &p.z};
            for (float* a : axes) {
                float sum = static_cast<float>(double{*a} + 1.0);
                *a = static_cast<float>(double{sum} + (2.0 * facility::random01() - 1.0));
            }
        }
        if (model.size() < 3) model.push_back(Particle{30, 40, -5, 1, 1, 1, 200, 1});
        ASSERT_EQ(after[u].size(), model.size()) << "released after update " << u + 1;
        for (std::size_t i = 0; i < model.size(); ++i) {
            const Particle& got = after[u][i];
            const Particle& want = model[i];
            EXPECT_TRUE(got.x == want.x && got.y == want.y && got.z == want.z)
                << "update " << u + 1 << ", particle " << i << ": (" << got.x << ", " << got.y
                << ", " << got.z << ") instead of (" << want.x << ", " << want.y << ", " << want.z
                << ")";
            EXPECT_TRUE(got.vx == 1 && got.vy == 1 && got.vz == 1 && got.live == 1)
                << "spawned with velocity 1 and live; update " << u + 1 << ", particle " << i;
        }
    }
}

TEST_F(EmitterTest, SumIsRoundedToSingleBeforeTheJitter) {
    // At 2^24 singles are 2 apart: 2^24 + 1 rounds back to 2^24, and a jitter
    // in (0, 1) then keeps it there; without the rounding it would reach
    // 2^24 + 2. Look for a seed whose first three draws all jitter upward.
    double seed = 0;
    for (bool found = false; !found; seed += 1) {
        facility::seedRandom(seed);
        found =
            facility::random01() > 0.5 && facility::random01() > 0.5 && facility::random01() > 0.5;
    }
    make(1, 1, respawn, 200);
    update(emitter);
    Particle& p = emitter.particles[0];
    p.x = p.y = p.z = 16777216.0f;
    facility::seedRandom(seed - 1);
    update(emitter);
    EXPECT_EQ(p.x, 16777216.0f) << "x: position + velocity not rounded to single first";
    EXPECT_EQ(p.y, 16777216.0f) << "y: position + velocity not rounded to single first";
    EXPECT_EQ(p.z, 16777216.0f) << "z: position + velocity not rounded to single first";
}

TEST_F(EmitterTest, RespawnCourseOfOneParticle) {
    emitter.x = 5;
    emitter.y = 7;
    emitter.z = -3;
    make(1, 1, respawn, 200);
    update(emitter);
    const Particle& p = emitter.particles[0];
    ASSERT_TRUE(p.x == 5 && p.y == 7 && p.z == -3) << "spawned at the emitter";
    int moves = 0;
    for (int u = 2; u <= 200; ++u) {
        Particle before = p;
        update(emitter);
        moves += p.x != before.x || p.y != before.y || p.z != before.z;
        ASSERT_EQ(p.life, 201 - u) << "life counts down; update " << u;
    }
    EXPECT_EQ(moves, 199) << "moved in each of the 199 updates after its spawn";
    EXPECT_FALSE(p.x == 5 && p.y == 7) << "drifted away by update 200";
    update(emitter);
    EXPECT_TRUE(p.x == 5 && p.y == 7 && p.z == -3)
        << "back at the emitter 200 updates after its spawn";
    EXPECT_EQ(p.life, 200) << "respawned with the full lifetime";
    EXPECT_EQ(p.live, 1) << "respawned in the same update";
}

TEST_F(EmitterTest, NoAgeingMovesForeverAtFullLife) {
    make(3, 3, noAgeing, 2);
    update(emitter);
    for (int u = 2; u <= 10; ++u) {
        std::vector<Particle> before(emitter.particles, emitter.particles + 3);
        update(emitter);
        for (int i = 0; i < 3; ++i) {
            const Particle& p = emitter.particles[i];
            EXPECT_EQ(p.life, 2) << "mode 0 never ages; update " << u << ", particle " << i;
            EXPECT_GT(p.x, before[i].x) << "still moving; update " << u << ", particle " << i;
        }
    }
}

// Our rule for mode 1: from the update in which its life reaches 0 a particle
// stays where it is, is aged no further and is not drawn, while the count and
// the stop stay as defined.
TEST_F(EmitterTest, OneShotExpiredParticlesLeaveMovementAndPicture) {
    make(4, 2, oneShot, 3);
    for (int u = 1; u <= 3; ++u)
        update(emitter);
    ASSERT_EQ(emitter.expired, 0) << "no expiry before update 4";
    const std::vector<Particle> at3(emitter.particles, emitter.particles + 4);

    update(emitter);  // particles 0 and 1 expire, 2 and 3 move on
    ASSERT_EQ(emitter.expired, 2) << "two expiries counted in update 4";
    const std::vector<Particle> at4(emitter.particles, emitter.particles + 4);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(at4[i].life, 0) << "expired particle " << i << " keeps life 0";
        EXPECT_EQ(at4[i].live, 1) << "expired particle " << i << " stays live";
        EXPECT_TRUE(at4[i].x == at3[i].x && at4[i].y == at3[i].y && at4[i].z == at3[i].z)
            << "particle " << i << " left the movement pass in the update it expired";
    }
    EXPECT_EQ(drawn(), expectedPicture(emitter)) << "expired particles are left out";

    update(emitter);  // the last two expire: the update ends before movement
    EXPECT_EQ(emitter.expired, 4) << "every particle counted once";
    for (int i = 0; i < 4; ++i) {
        const Particle& p = emitter.particles[i];
        EXPECT_TRUE(p.x == at4[i].x && p.y == at4[i].y && p.z == at4[i].z)
            << "update 5 moves no particle; particle " << i;
        EXPECT_EQ(p.life, 0) << "particle " << i << " not aged past 0";
    }
    EXPECT_TRUE(drawn().empty()) << "a finished one-shot emitter shows nothing";

    const std::vector<Particle> at5(emitter.particles, emitter.particles + 4);
    facility::seedRandom(99.0);
    const double firstDraw = facility::random01();
    facility::seedRandom(99.0);
    for (int u = 6; u <= 20; ++u)
        update(emitter);
    EXPECT_EQ(facility::random01(), firstDraw) << "later updates take no random numbers";
    for (int i = 0; i < 4; ++i) {
        const Particle& p = emitter.particles[i];
        EXPECT_TRUE(p.x == at5[i].x && p.y == at5[i].y && p.z == at5[i].z && p.life == 0)
            << "later updates change nothing; particle " << i;
    }
    EXPECT_EQ(emitter.expired, 4) << "expired does not grow past capacity";
}

TEST_F(EmitterTest, OffScreenParticlesAreLeftOut) {
    // From (-3, -3) the stream crosses into the screen at the corner, while
    // particles placed at the edges test the page's bounds: a particle at
    // x = -1 must not show at the end of the row above, nor x = 800 at the
    // start of the row below.
    emitter.x = -3;
    emitter.y = -3;
    make(400, 40, respawn, 200);
    update(emitter);
    EXPECT_TRUE(drawn().empty()) << "all 40 spawned off the screen at (-3, -3)";
    for (int u = 2; u <= 6; ++u)
        update(emitter);
    const float edges[][2] = {{-0.6f, 10},  {10, -0.6f},  {-0.4f, 20}, {799.4f, 30},
                              {799.6f, 40}, {50, 599.6f}, {-1, 599},   {800, 0}};
    int i = 0;
    for (const auto& e : edges) {
        emitter.particles[i].x = e[0];
        emitter.particles[i].y = e[1];
        ++i;
    }
    const testing::Picture picture = drawn();
    EXPECT_EQ(picture, expectedPicture(emitter)) << "only particles on the screen are plotted";
    EXPECT_TRUE(picture.count({0, 20}) && picture.count({799, 30}))
        << "the particles just inside the edges are plotted";
}

// The steps one particle and one random01 call at a time, as a yardstick
// for update, which moves runs of particles with numbers taken in blocks.
void updateOneByOne(Emitter& e, std::vector<Particle>& ps) {
    if (e.expired == e.capacity) return;
    if (e.flags & releasing) {
        e.released += e.rate;
        if (e.released > e.capacity) {
            e.released = e.capacity;
            e.flags &= ~releasing;
        }
    }
    const auto expiredForGood = [&](const Particle& p) {
        return e.mode == oneShot && p.live != 0 && p.life == 0;
    };
    if (e.mode != noAgeing) {
        for (int i = 0; i < e.released; ++i) {
            Particle& p = ps[i];
            if (expiredForGood(p)) continue;
            p.life -= 1;
            if (p.life != 0) continue;
            if (e.mode == respawn) {
                p.live = 0;
                p.life = e.lifetime;
            } else if (e.mode == oneShot) {
                e.expired += 1;
                if (e.expired == e.capacity) return;
            }
        }
    }
    if (!(e.flags & moving)) return;
    for (int i = 0; i < e.released; ++i) {
        Particle& p = ps[i];
        if (p.live == 0) {
            p = Particle{float(e.x), float(e.y), float(e.z), 1, 1, 1, e.lifetime, 1};
        } else if (!expiredForGood(p)) {
            float* axes[] = {&p.x, &p.y, &p.z};
            const float velocities[] = {p.vx, p.vy, p.vz};
            for (int a = 0; a < 3; ++a) {
                const float sum = static_cast<float>(double{*axes[a]} + double{velocities[a]});
                *axes[a] = static_cast<float>(double{sum} + (2.0 * facility::random01() - 1.0));
            }
        }
    }
}

TEST_F(EmitterTest, EveryMovementVersionFollowsTheStepsOneNumberAtATime) {
    struct Case {
        const char* name;
        std::int8_t mode;
        int count, rate, lifetime, updates;
    } cases[] = {
        {"Respawn", respawn, 1000, 13, 37, 150},
        {"NoAgeing", noAgeing, 600, 7, 20, 120},
        {"OneShot", oneShot, 300, 11, 25, 80},
        {"UnknownMode", 5, 300, 300, 4, 12},
        {"StreamAtTheCorner", respawn, 2000, 10, 200, 260},
    };
    for (int v = 0;; ++v) {
        const char* version = useMovementVersion(v);
        if (version == nullptr) break;
        for (const Case& c : cases) {
            const std::string what = std::string(version) + ", " + c.name;
            Emitter model;
            model.x = 3;
            model.y = -2;
            model.capacity = c.count;
            model.rate = c.rate;
            model.mode = c.mode;
            model.lifetime = c.lifetime;
            model.flags = releasing | visible | moving;
            std::vector<Particle> ps(c.count, Particle{});

            Emitter e;
            e.x = 3;
            e.y = -2;
            init(e, c.count, c.rate);
            e.mode = c.mode;
            e.lifetime = c.lifetime;
            start(e);
            facility::seedRandom(0.25);
            std::vector<std::vector<Particle>> after;
            for (int u = 0; u < c.updates; ++u) {
                update(e);
                after.emplace_back(e.particles, e.particles + c.count);
            }
            const double nextAfterUpdates = facility::random01();
            const std::int32_t expired = e.expired;
            destroy(e);

            facility::seedRandom(0.25);
            for (int u = 0; u < c.updates; ++u) {
                updateOneByOne(model, ps);
                int differing = 0, firstDiffering = -1;
                for (int i = 0; i < c.count; ++i) {
                    const Particle& g = after[u][i];
                    const Particle& w = ps[i];
                    const bool same = g.x == w.x && g.y == w.y && g.z == w.z && g.vx == w.vx &&
                                      g.vy == w.vy && g.vz == w.vz && g.life == w.life &&
                                      g.live == w.live;
                    if (!same && differing++ == 0) firstDiffering = i;
                }
                ASSERT_EQ(differing, 0) << what << ": particles differing after update " << u + 1
                                        << ", the first of them " << firstDiffering;
            }
            EXPECT_EQ(facility::random01(), nextAfterUpdates)
                << what << ": the updates took as many numbers as the steps one by one";
            EXPECT_EQ(expired, model.expired) << what << ": expired";
        }
    }
    useMovementVersion(0);
}

}  // namespace
}  // namespace fountain
