// The menu icons as the build wrote them: each a PNG of its size, and the
// ships' larger sizes the 32-pixel drawing enlarged by whole factors, so
// that their pixels stay crisp.
#include <gtest/gtest.h>

#include <string>

#include <pictures/png.h>

namespace {

// A failed read is reported with EXPECT_TRUE because ASSERT_TRUE needs a function that returns
// void. The test therefore goes on after a failure, and callers must check the size before they
// index pixels.
pictures::Picture readIcon(int size, const std::string& name) {
    const std::string path = std::string(ICON_DIR) + "/" + std::to_string(size) + "x" +
                             std::to_string(size) + "/apps/" + name + ".png";
    pictures::Picture icon;
    std::string error;
    EXPECT_TRUE(pictures::readPngFile(path, icon, error)) << error;
    return icon;
}

TEST(IconsTest, EachIsAPngOfItsSize) {
    for (const char* name : {"arena", "arena_lockcam", "fountain"}) {
        for (int size : {32, 48, 64, 128, 256}) {
            const pictures::Picture icon = readIcon(size, name);
            EXPECT_EQ(icon.width, size) << name << " at " << size;
            EXPECT_EQ(icon.height, size) << name << " at " << size;
        }
    }
}

TEST(IconsTest, ShipsAreTheSmallDrawingEnlarged) {
    for (const char* name : {"arena", "arena_lockcam"}) {
        const pictures::Picture small = readIcon(32, name);
        ASSERT_EQ(small.pixels.size(), 32u * 32u) << name;
        int lit = 0;
        // Counts pixels other than opaque black. Without this check an all-black drawing would
        // pass, since its enlargements match it too.
        for (std::uint32_t p : small.pixels)
            lit += p != 0xFF000000u;
        EXPECT_GT(lit, 10) << name << ": the ship and stars are drawn";
        // 48 is left out because it is no whole multiple of 32: 48 / 32 gives 1, and x / 1 would
        // run past the small row.
        for (int size : {64, 128, 256}) {
            const pictures::Picture big = readIcon(size, name);
            ASSERT_EQ(big.pixels.size(), std::size_t(size) * size) << name;
            const int factor = size / 32;
            for (int y = 0; y < size; ++y) {
                for (int x = 0; x < size; ++x) {
                    // Each small pixel must fill a factor by factor block. At size 128 the factor
                    // is 4, so pixel (13, 6) must equal small pixel (3, 1), index 35.
                    ASSERT_EQ(big.pixels[std::size_t(y) * size + x],
                              small.pixels[std::size_t(y / factor) * 32 + x / factor])
                        << name << " at " << size << ": pixel (" << x << ", " << y << ")";
                }
            }
        }
    }
}

}  // namespace
