// A small PNG writer for the icons: 8-bit RGB, every row unfiltered, the
// image data in stored (uncompressed) deflate blocks. No zlib needed; an
// icon of 256 x 256 pixels is under 200 KB.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace icons {

// The checksums PNG and zlib streams carry.
std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);
std::uint32_t adler32(std::span<const std::uint8_t> bytes);

// The whole file for width x height pixels 0xAARRGGBB, row by row; alpha is
// dropped, as the facility never shows it.
std::vector<std::uint8_t> encodePng(const std::uint32_t* pixels, int width, int height);

// Writes encodePng's bytes to `path`; false with `error` set when it cannot.
bool writePng(const std::string& path, const std::uint32_t* pixels, int width, int height,
              std::string& error);

}  // namespace icons
