// The comparison the reference tests rest on, and the PNG files they keep.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pictures.h"

namespace references {
namespace {

// One even grey everywhere, so a difference in these tests can come only from a pixel the test
// itself changed.
Picture grey(int width, int height) {
    return {width, height, std::vector<std::uint32_t>(std::size_t(width) * height, 0x808080u)};
}

TEST(PictureDifferenceTest, NamesTheFirstDifferingPixelAndBothColours) {
    const Picture expected = grey(5, 4);
    EXPECT_EQ(difference(expected, expected), "") << "a picture is the same as itself";

    Picture actual = expected;
    actual.pixels[2 * 5 + 3] = 0xFF0000u;  // (3, 2)
    actual.pixels[3 * 5 + 0] = 0x000001u;  // (0, 3), later in row order
    EXPECT_EQ(difference(expected, actual),
              "first differing pixel (3, 2): expected 0x808080, actual 0xFF0000; 2 pixels differ")
        << "the first in row order, with both colours";

    // Both pictures hold 20 pixels, so the pixel counts agree and only the widths and heights tell
    // them apart.
    EXPECT_EQ(difference(expected, grey(4, 5)), "the picture is 4 x 5, the reference 5 x 4")
        << "pictures of other sizes are not compared pixel by pixel";
}

TEST(PictureDifferenceTest, PngKeepsEveryColourExactly) {
    Picture picture = grey(7, 3);
    // The step differs in its three bytes, so swapped channels would show: pixel 1 is 0x0A0B0D and
    // pixel 20 is 0xC8DD04.
    for (std::size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] = static_cast<std::uint32_t>(i * 0x0A0B0Du) & 0xFFFFFFu;
    const std::string path =
        (std::filesystem::temp_directory_path() / "pictures_test_round_trip.png").string();
    std::string error;
    ASSERT_TRUE(writePng(path, picture, error)) << error;
    Picture read;
    ASSERT_TRUE(readPng(path, read, error)) << error;
    // Removed before the comparison, so a mismatch leaves no file behind in the temporary
    // directory.
    std::filesystem::remove(path);
    EXPECT_EQ(difference(picture, read), "") << "written and read back";
}

}  // namespace
}  // namespace references
