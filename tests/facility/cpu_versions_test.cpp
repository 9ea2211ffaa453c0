// The choice between a function's versions: the fastest the processor runs,
// within the limit a test or benchmark sets, made again when that changes.
#include "facility/cpu_versions.h"
#include "facility/testing.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace facility {
namespace {

using Version = int (*)();
int fromAvx512() {
    return 512;
}
int fromAvx2() {
    return 2;
}
int fromPortable() {
    return 0;
}

constexpr CpuVersion<Version> versions[] = {{"avx512", CpuLevel::avx512, fromAvx512},
                                            {"avx2", CpuLevel::avx2, fromAvx2},
                                            {"portable", CpuLevel::portable, fromPortable}};

// What a choice made under each limit must pick on this processor.
int expectedUnder(CpuLevel limit) {
    const CpuLevel level = std::min(limit, cpuLevel());
    return level >= CpuLevel::avx512 ? 512 : level >= CpuLevel::avx2 ? 2 : 0;
}

TEST(CpuChoiceTest, PicksTheFastestVersionWithinTheLimitAndPicksAgainWhenItChanges) {
    CpuChoice<Version, 3> choice{versions};
    const CpuLevel limits[] = {CpuLevel::avx512, CpuLevel::avx2, CpuLevel::avx, CpuLevel::portable,
                               CpuLevel::avx512};
    for (CpuLevel limit : limits) {
        limitCpuLevel(limit);
        EXPECT_EQ(choice.get()(), expectedUnder(limit))
            << "limit " << static_cast<int>(limit) << ", processor "
            << static_cast<int>(cpuLevel());
    }
}

TEST(CpuChoiceTest, ListsEveryVersionThisProcessorRunsFastestFirst) {
    CpuChoice<Version, 3> choice{versions};
    int n = 0;
    while (const auto* v = choice.runnable(n)) {
        EXPECT_LE(v->needs, cpuLevel()) << v->name << " is listed but cannot run here";
        EXPECT_STREQ(choice.use(n), v->name) << "use() takes the version listed";
        EXPECT_EQ(choice.get(), v->fn) << v->name << " is the one called after use()";
        ++n;
    }
    EXPECT_EQ(n, 1 + (cpuLevel() >= CpuLevel::avx2) + (cpuLevel() >= CpuLevel::avx512))
        << "each version whose instruction set is there, and none other";
    EXPECT_EQ(choice.use(n), nullptr) << "no version past the last";
    EXPECT_STREQ(choice.runnable(n - 1)->name, "portable") << "the last resort comes last";
}

}  // namespace
}  // namespace facility
