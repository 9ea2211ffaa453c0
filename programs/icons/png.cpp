/*
 * Turns 32-bit pixels into a complete PNG in memory, then writes it to disk in one piece.
 * encodePng lays the rows out as raw bytes, storedZlib wraps them in a zlib stream, and putChunk
 * frames each section with its length and checksum. The helpers append to a vector the caller owns
 * and share nothing but a constant table, so calls do not affect each other.
 */
#include "png.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace icons {

namespace {

// Entry n is what eight single-bit steps make of byte n, worked out at compile time. For n = 128,
// seven shifts leave 1 and the eighth step gives 0xEDB88320.
constexpr std::array<std::uint32_t, 256> crcTable = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

// Highest byte first: 300 comes out as 00 00 01 2C. The shift is signed so that the loop can end
// below zero.
void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Length, type, data, and the CRC of type and data.
void putChunk(std::vector<std::uint8_t>& out, const char (&type)[5],
              std::span<const std::uint8_t> data) {
    putBigEndian(out, static_cast<std::uint32_t>(data.size()));
    // An index, not an iterator, since the inserts below may move the vector's storage.
    const std::size_t typeAt = out.size();
    // Four bytes only: the fifth is the string's terminator.
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The sum is complete before putBigEndian appends, so growth of the vector cannot disturb the
    // span. With no data, as in IEND, it covers the type alone.
    putBigEndian(out, crc32(std::span(out).subspan(typeAt)));
}

// A zlib stream of stored deflate blocks: each holds at most 65535 bytes,
// with its length and the length's complement in little-endian order.
std::vector<std::uint8_t> storedZlib(std::span<const std::uint8_t> raw) {
    std::vector<std::uint8_t> z = {0x78, 0x01};  // deflate, 32K window, no dictionary
    std::size_t at = 0;
    // The body runs at least once, so empty input still gets its final block. 70000 bytes give a
    // block of 65535 and a last one of 4465.
    do {
        const std::size_t length = std::min<std::size_t>(raw.size() - at, 65535);
        const bool last = at + length == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<std::uint8_t>(length));
        z.push_back(static_cast<std::uint8_t>(length >> 8));
        // The casts keep the low 16 bits of the complement: length 4465 (0x1171) is stored as 71
        // 11 and then 8E EE.
        z.push_back(static_cast<std::uint8_t>(~length));
        z.push_back(static_cast<std::uint8_t>(~length >> 8));
        z.insert(z.end(), raw.begin() + at, raw.begin() + at + length);
        at += length;
    } while (at < raw.size());
    // Taken over the raw bytes without the block headers, and big-endian unlike the block lengths.
    putBigEndian(z, adler32(raw));
    return z;
}

}  // namespace

// Inverting on entry and exit lets a call continue an earlier one: passing the result for one
// piece as `crc` with the next piece gives the sum of both joined.
std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
    crc = ~crc;
    for (std::uint8_t b : bytes)
        crc = crcTable[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::uint32_t adler32(std::span<const std::uint8_t> bytes) {
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : bytes) {
        // Reducing at each byte keeps both sums below 65521, so each fits its 16-bit half and
        // neither overflows. The single byte 97 gives 0x00620062, no bytes give 1.
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

std::vector<std::uint8_t> encodePng(const std::uint32_t* pixels, int width, int height) {
    std::vector<std::uint8_t> raw;
    // One filter byte and three colour bytes per pixel in each row: a 2 x 2 image takes 2 * (1 +
    // 6) = 14 bytes.
    raw.reserve(static_cast<std::size_t>(height) * (1 + 3 * static_cast<std::size_t>(width)));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // filter type None
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
            raw.push_back(static_cast<std::uint8_t>(p >> 16));
            raw.push_back(static_cast<std::uint8_t>(p >> 8));
            raw.push_back(static_cast<std::uint8_t>(p));
        }
    }

    std::vector<std::uint8_t> header;
    putBigEndian(header, static_cast<std::uint32_t>(width));
    putBigEndian(header, static_cast<std::uint32_t>(height));
    // 8 bits per channel, colour type 2 (RGB), deflate, adaptive filtering,
    // no interlace.
    header.insert(header.end(), {8, 2, 0, 0, 0});

    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", storedZlib(raw));
    putChunk(png, "IEND", {});
    return png;
}

bool writePng(const std::string& path, const std::uint32_t* pixels, int width, int height,
              std::string& error) {
    const std::vector<std::uint8_t> png = encodePng(pixels, width, height);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    // fclose stands first so that the file is closed even after a short write. It also flushes
    // buffered bytes, so a full disk may show only here.
    if (std::fclose(file) != 0 || !written) {
        error = "cannot write '" + path + "'";
        return false;
    }
    return true;
}

}  // namespace icons
