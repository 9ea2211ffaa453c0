// PNG pictures written with libpng and read back with it: the same red,
// green and blue in every pixel, alpha dropped, and a failed write said.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <pictures/png.h>

namespace {

namespace fs = std::filesystem;

// One picture to write, with its pixels computed from their position.
struct Case {
    const char* name;
    int width;
    int height;
    std::function<std::uint32_t(int x, int y)> pixel;
};

TEST(PngTest, WrittenPicturesReadBackPixelForPixel) {
    // The second case varies alpha: at (6, 2) the sum is 404, of which the shift keeps the low
    // byte 0x94, yet the pixel must come back as 0xFFABCDEF. In the third, row y puts x into byte
    // y, so three rows take each colour channel through 0 to 255.
    const Case cases[] = {
        {"one pixel", 1, 1, [](int, int) { return 0xFF123456u; }},
        {"alpha dropped, odd size", 7, 3,
         [](int x, int y) { return std::uint32_t(x * 37 + y * 91) << 24 | 0x00ABCDEFu; }},
        {"every byte value in each channel", 256, 3,
         [](int x, int y) { return 0xFF000000u | std::uint32_t(x) << (8 * y); }},
        {"a page of the arena's size", 640, 480,
         [](int x, int y) { return (x * y) % 97 == 0 ? 0xFFFFFF00u : 0xFF000000u; }},
    };
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("png_test_" + std::to_string(getpid()));
    fs::create_directories(dir);
    for (const Case& c : cases) {
        // Filled row by row from the top, the order in which the index is turned back into (x, y)
        // below.
        std::vector<std::uint32_t> pixels;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                pixels.push_back(c.pixel(x, y));
        const std::string path = (dir / "picture.png").string();
        std::string error;
        ASSERT_TRUE(pictures::writePngFile(path, pixels.data(), c.width, c.height, error))
            << c.name << ": " << error;
        pictures::Picture read;
        ASSERT_TRUE(pictures::readPngFile(path, read, error)) << c.name << ": " << error;
        ASSERT_EQ(read.width, c.width) << c.name;
        ASSERT_EQ(read.height, c.height) << c.name;
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            // Opaque alpha is forced on the expected side only, so a reader that returned the
            // written alpha would fail. At width 7, index 16 is reported as pixel (2, 2).
            ASSERT_EQ(read.pixels[i], pixels[i] | 0xFF000000u)
                << c.name << ": pixel (" << i % c.width << ", " << i / c.width << ")";
        }
    }
    fs::remove_all(dir);
}

// The two paths fail at different stages: the first cannot be opened because its folder is
// missing, while Linux lets /dev/full be opened and refuses the data. A buffered writer may learn
// of the second only when it flushes or closes.
TEST(PngTest, FailedWritesSayWhy) {
    const std::uint32_t pixel = 0xFF000000u;
    const struct {
        const char* path;
        const char* why;
    } cases[] = {
        {"/nonexistent-folder/p.png",
         "cannot write '/nonexistent-folder/p.png': No such file or directory"},
        {"/dev/full", "cannot write '/dev/full': No space left on device"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(pictures::writePngFile(c.path, &pixel, 1, 1, error)) << c.path;
        EXPECT_EQ(error, c.why) << c.path;
    }
}

}  // namespace
