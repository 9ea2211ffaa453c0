// PNG files of a page: 8-bit RGB, as the facility shows a page. Pixels are
// 0xAARRGGBB, row by row, and alpha is dropped since it is never shown.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace pictures {

// A picture read back: width x height pixels 0xFFRRGGBB, row by row.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// Writes width x height pixels to `file`, left open. False with `error` set
// (one clause, such as "No space left on device") when libpng or the file
// fails; a bad size (0 or less) is refused the same way.
bool writePng(std::FILE* file, const std::uint32_t* pixels, int width, int height,
              std::string& error);

// Creates (or empties) `path` and writes the picture into it; false with
// `error` set ("cannot write 'PATH': why") when it cannot.
bool writePngFile(const std::string& path, const std::uint32_t* pixels, int width, int height,
                  std::string& error);

// Reads a PNG of any colour type libpng knows into 0xFFRRGGBB pixels; false
// with `error` set when it is not one.
bool readPngFile(const std::string& path, Picture& picture, std::string& error);

}  // namespace pictures
