// Pictures for the reference tests: what a page shows, read from the replay
// programs' PPM dumps and from the committed PNG references (libpng), and
// compared pixel for pixel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace references {

// Pixels 0xRRGGBB, row by row. A page's alpha has no effect on what the
// screen shows, so a picture holds the colours alone.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};

// Each returns false with `error` set when the file cannot be read or
// written, or is not a picture of the kind.
bool readPpm(const std::string& path, Picture& picture, std::string& error);
bool readPng(const std::string& path, Picture& picture, std::string& error);
bool writePng(const std::string& path, const Picture& picture, std::string& error);

// Empty when the two are the same picture; otherwise what differs: the
// sizes, or the first differing pixel in row order with both colours and
// how many pixels differ in all.
std::string difference(const Picture& expected, const Picture& actual);

}  // namespace references
