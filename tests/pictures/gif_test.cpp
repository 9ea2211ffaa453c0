// GIF clips read back with giflib: frames that bring more colours than one
// table holds still come back exact, each with a table of its own, and a
// frame no table can hold is refused with the reason.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <pictures/gif.h>

namespace {

namespace fs = std::filesystem;

constexpr int side = 20;  // 400 pixels

// A page of `colours` different colours from `first` on, then black.
std::vector<std::uint32_t> manyColours(std::uint32_t first, int colours) {
    std::vector<std::uint32_t> page(side * side, 0xFF000000u);
    for (int i = 0; i < colours; ++i)
        page[i] = 0xFF000000u | (first + std::uint32_t(i) * 0x010203u);
    return page;
}

TEST(GifTest, FramesPastTheSharedTableComeBackExact) {
    const fs::path path = fs::temp_directory_path() / ("gif_test_" + std::to_string(getpid()));
    const std::vector<std::vector<std::uint32_t>> pages = {
        manyColours(0x000010, 200),  // fills most of the shared table
        manyColours(0x400000, 200),  // 200 new colours: a table of its own
        manyColours(0x400000, 100),  // half of them back to black
    };
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    pictures::GifWriter gif;
    std::string error;
    ASSERT_TRUE(gif.start(file, side, side, 2, error)) << error;
    for (std::size_t i = 0; i < pages.size(); ++i)
        ASSERT_TRUE(gif.add(pages[i].data(), 2, error)) << "frame " << i + 1 << ": " << error;
    EXPECT_FALSE(gif.add(manyColours(0x800000, 300).data(), 2, error))
        << "300 new colours cannot be exact";
    EXPECT_EQ(error,
              "it has more than 256 colours where it changed, more than a GIF frame holds "
              "exactly");
    ASSERT_TRUE(gif.finish(error)) << error;
    std::fclose(file);

    pictures::Clip clip;
    ASSERT_TRUE(pictures::readGifFile(path.string(), clip, error)) << error;
    ASSERT_EQ(clip.frames.size(), pages.size()) << "the refused frame is not in the clip";
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const pictures::Picture& shown = clip.frames[i];
        ASSERT_EQ(shown.width, 2 * side);
        for (int y = 0; y < 2 * side; ++y)
            for (int x = 0; x < 2 * side; ++x)
                ASSERT_EQ(shown.pixels[std::size_t(y) * 2 * side + x],
                          pages[i][std::size_t(y / 2) * side + x / 2])
                    << "frame " << i + 1 << ", pixel (" << x << ", " << y << ")";
    }
    fs::remove(path);
}

TEST(GifTest, DelaysKeepSixtyFramesASecondOverAnyLength) {
    long total = 0;
    for (int n = 1; n <= 36000; ++n) {
        total += pictures::clipDelay(n);
        ASSERT_EQ(total, (n * 100L + 30) / 60) << "centiseconds after " << n << " frames";
    }
    EXPECT_EQ(total, 60000) << "ten minutes";
}

}  // namespace
