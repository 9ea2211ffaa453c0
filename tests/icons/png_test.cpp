// The icon writer's checksums against their published check values, and the
// layout of a file around them; decoding the icons is the package check's.
#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

#include "png.h"

namespace {

// The span points into the text without copying it, so the text must outlive it; the string
// literals used here do.
std::span<const std::uint8_t> bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// PNG stores its integers most significant byte first. Nothing checks the range, so at + 3 must
// lie inside data.
std::uint32_t bigEndian(const std::vector<std::uint8_t>& data, std::size_t at) {
    return std::uint32_t{data[at]} << 24 | std::uint32_t{data[at + 1]} << 16 |
           std::uint32_t{data[at + 2]} << 8 | data[at + 3];
}

TEST(PngTest, ChecksumsGiveTheirCheckValues) {
    // Adler-32 starts from 1, hence its value for no bytes. A chunk's CRC covers its type and
    // data, so for the empty IEND chunk it is the CRC of the four letters alone.
    const struct {
        const char* name;
        std::uint32_t got;
        std::uint32_t want;
    } cases[] = {
        {"crc32 of nothing", icons::crc32(bytes("")), 0x00000000u},
        {"crc32 of 123456789", icons::crc32(bytes("123456789")), 0xCBF43926u},
        {"crc32 of IEND", icons::crc32(bytes("IEND")), 0xAE426082u},
        {"adler32 of nothing", icons::adler32(bytes("")), 0x00000001u},
        {"adler32 of Wikipedia", icons::adler32(bytes("Wikipedia")), 0x11E60398u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(PngTest, LargeImageSplitsIntoStoredBlocksOfAtMost65535Bytes) {
    // 200 x 200 RGB rows with their filter bytes: 120200 bytes, two blocks.
    std::vector<std::uint32_t> pixels(200 * 200, 0xFF102030u);
    // Each row takes 1 + 200 * 3 = 601 bytes, and 200 rows make the 120200.
    const std::vector<std::uint8_t> png = icons::encodePng(pixels.data(), 200, 200);
    ASSERT_GT(png.size(), 33u + 12u) << "signature, IHDR and a chunk at least";
    EXPECT_EQ(0, std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8)) << "signature";
    // The 8-byte signature, then the chunk's 4-byte length and 4-byte type, put the width at 16.
    EXPECT_EQ(bigEndian(png, 16), 200u) << "IHDR width";
    EXPECT_EQ(bigEndian(png, 20), 200u) << "IHDR height";

    // IHDR takes 4 + 4 + 13 + 4 = 25 bytes after the signature, so the next chunk starts at 8 +
    // 25.
    const std::size_t idat = 33;
    ASSERT_EQ(0, std::memcmp(&png[idat + 4], "IDAT", 4)) << "IDAT follows IHDR";
    const std::size_t z = idat + 8;
    EXPECT_EQ(png[z], 0x78) << "zlib header";
    const std::size_t first = z + 2;
    EXPECT_EQ(png[first], 0) << "first block is not the last";
    // A stored block opens with a flag byte, a two-byte length, low byte first, and that length's
    // complement. Its data therefore starts 5 bytes in.
    EXPECT_EQ(png[first + 1] | png[first + 2] << 8, 65535) << "first block length";
    EXPECT_EQ(png[first + 5], 0) << "a row starts with filter type None";
    EXPECT_EQ(png[first + 6], 0x10) << "then red";
    EXPECT_EQ(png[first + 7], 0x20) << "then green";
    EXPECT_EQ(png[first + 8], 0x30) << "then blue";
    const std::size_t second = first + 5 + 65535;
    EXPECT_EQ(png[second], 1) << "second block is the last";
    EXPECT_EQ(png[second + 1] | png[second + 2] << 8, 120200 - 65535) << "second block length";
    // Compared by count, since the literal holds zero bytes: an empty length, the type and the
    // CRC.
    EXPECT_EQ(0, std::memcmp(&png[png.size() - 12], "\0\0\0\0IEND\xAE\x42\x60\x82", 12))
        << "IEND closes the file";
}

}  // namespace
