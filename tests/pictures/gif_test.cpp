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

TEST(GifTest, SixtyFramesASecondShowAsFiftyPicturesInTheirTime) {
    // Slot k shows the last frame finished by its end, (k + 1) / 50 s.
    std::int64_t slot = -1;
    int shown = 0;
    for (int n = 1; n <= 36000; ++n) {
        const std::int64_t first = pictures::clipSlot(n / 60.0);
        const std::int64_t next = pictures::clipSlot((n + 1) / 60.0);
        ASSERT_GE(first, slot) << "frame " << n << " shows before the one before it";
        slot = first;
        if (next == first) {
            ASSERT_EQ(n % 6, 5) << "frame " << n << " is left out; only one in six is";
            continue;
        }
        ++shown;
        ASSERT_EQ(next, first + 1) << "frame " << n << " shows for more than one slot";
        ASSERT_EQ(n, (first + 1) * 6 / 5) << "slot " << first << " shows frame " << n;
    }
    EXPECT_EQ(shown, 30000) << "ten minutes at 50 pictures a second";
    EXPECT_EQ(pictures::clipSlot(600.0), 29999) << "the picture at 600 s is the last slot's";
    EXPECT_EQ(pictures::clipSlot(0.0), 0);
    EXPECT_EQ(pictures::clipSlot(0.0201), 1);
}

}  // namespace
