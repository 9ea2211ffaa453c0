/*
 * Loads pictures from PPM and PNG files into one form, rows of 0xRRGGBB values, so that a fresh
 * dump and a stored reference can be compared directly. The PPM reader checks the header and the
 * exact byte count itself before it unpacks the pixels, while PNG files go through the pictures
 * library and lose their alpha on the way in. The comparison then gives a text, empty for equal
 * pictures, which a test can print as it is.
 */
#include "pictures.h"

#include <pictures/png.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace references {

namespace {

// Padded to six digits, so 1 is written 0x000001 and a missing red or green shows as zeros.
std::string hex(std::uint32_t colour) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", static_cast<unsigned>(colour));
    return text;
}

// PPM bytes, red, green and blue, into the picture.
void fromRgbBytes(const unsigned char* bytes, Picture& picture) {
    // Widened before the multiplication, so a large picture's size is not computed in int.
    picture.pixels.resize(std::size_t(picture.width) * picture.height);
    for (std::uint32_t& p : picture.pixels) {
        // The bytes FF 80 00 become 0xFF8000.
        p = std::uint32_t{bytes[0]} << 16 | std::uint32_t{bytes[1]} << 8 | bytes[2];
        bytes += 3;
    }
}

}  // namespace

bool readPpm(const std::string& path, Picture& picture, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    // The replay programs write "P6\nW H\n255\n" and nothing more elaborate.
    std::string magic;
    // Zero is not accepted below, so a header that breaks off before this number is refused.
    int maxval = 0;
    in >> magic >> picture.width >> picture.height >> maxval;
    if (magic != "P6" || picture.width <= 0 || picture.height <= 0 || maxval != 255 ||
        in.get() != '\n') {
        error = path + " is not a binary PPM with maxval 255";
        return false;
    }
    // Stream buffer iterators take the bytes raw; reading with >> would skip pixel bytes that
    // happen to equal a space or a newline.
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    // fromRgbBytes reads three bytes a pixel without a bound of its own, so the count must match
    // here: 5 x 4 needs exactly 60.
    if (bytes.size() != std::size_t(picture.width) * picture.height * 3) {
        error = path + " holds " + std::to_string(bytes.size()) + " bytes of pixels, not " +
                std::to_string(picture.width) + " x " + std::to_string(picture.height) + " x 3";
        return false;
    }
    fromRgbBytes(reinterpret_cast<const unsigned char*>(bytes.data()), picture);
    return true;
}

// The committed references go through the project's own PNG files, so the
// tests read and write them as the programs do; a page's alpha is dropped.
bool readPng(const std::string& path, Picture& picture, std::string& error) {
    pictures::Picture read;
    if (!pictures::readPngFile(path, read, error)) return false;
    picture.width = read.width;
    picture.height = read.height;
    picture.pixels.resize(read.pixels.size());
    for (std::size_t i = 0; i < read.pixels.size(); ++i)
        picture.pixels[i] = read.pixels[i] & 0xFFFFFFu;
    return true;
}

bool writePng(const std::string& path, const Picture& picture, std::string& error) {
    return pictures::writePngFile(path, picture.pixels.data(), picture.width, picture.height,
                                  error);
}

// Only the sizes are compared before the pixels are indexed, so each picture must hold width x
// height pixels.
std::string difference(const Picture& expected, const Picture& actual) {
    if (expected.width != actual.width || expected.height != actual.height) {
        return "the picture is " + std::to_string(actual.width) + " x " +
               std::to_string(actual.height) + ", the reference " + std::to_string(expected.width) +
               " x " + std::to_string(expected.height);
    }
    std::size_t differing = 0;
    std::size_t first = 0;
    // Runs from the end, so the last index stored in `first` is the lowest: of 15 and 13 in a
    // picture 5 wide, 13 stays, which is (3, 2). The test comes before the decrement, so the
    // unsigned index ends at 0 without wrapping round inside the loop.
    for (std::size_t i = expected.pixels.size(); i-- > 0;) {
        if (expected.pixels[i] != actual.pixels[i]) {
            ++differing;
            first = i;
        }
    }
    if (differing == 0) return "";
    const int x = static_cast<int>(first % expected.width);
    const int y = static_cast<int>(first / expected.width);
    return "first differing pixel (" + std::to_string(x) + ", " + std::to_string(y) +
           "): expected " + hex(expected.pixels[first]) + ", actual " + hex(actual.pixels[first]) +
           "; " + std::to_string(differing) + " pixels differ";
}

}  // namespace references
