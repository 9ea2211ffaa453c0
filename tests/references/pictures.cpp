#include "pictures.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace references {

namespace {

std::string hex(std::uint32_t colour) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", static_cast<unsigned>(colour));
    return text;
}

// The picture as libpng's RGB bytes, and back.
std::vector<png_byte> rgbBytes(const Picture& picture) {
    std::vector<png_byte> bytes;
    bytes.reserve(picture.pixels.size() * 3);
    for (const std::uint32_t p : picture.pixels) {
        bytes.push_back(static_cast<png_byte>(p >> 16));
        bytes.push_back(static_cast<png_byte>(p >> 8));
        bytes.push_back(static_cast<png_byte>(p));
    }
    return bytes;
}

void fromRgbBytes(const png_byte* bytes, Picture& picture) {
    picture.pixels.resize(std::size_t(picture.width) * picture.height);
    for (std::uint32_t& p : picture.pixels) {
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
    int maxval = 0;
    in >> magic >> picture.width >> picture.height >> maxval;
    if (magic != "P6" || picture.width <= 0 || picture.height <= 0 || maxval != 255 ||
        in.get() != '\n') {
        error = path + " is not a binary PPM with maxval 255";
        return false;
    }
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    if (bytes.size() != std::size_t(picture.width) * picture.height * 3) {
        error = path + " holds " + std::to_string(bytes.size()) + " bytes of pixels, not " +
                std::to_string(picture.width) + " x " + std::to_string(picture.height) + " x 3";
        return false;
    }
    fromRgbBytes(reinterpret_cast<const png_byte*>(bytes.data()), picture);
    return true;
}

bool readPng(const std::string& path, Picture& picture, std::string& error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = "cannot read " + path + ": " + image.message;
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
        error = "cannot read " + path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    fromRgbBytes(bytes.data(), picture);
    return true;
}

bool writePng(const std::string& path, const Picture& picture, std::string& error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    const std::vector<png_byte> bytes = rgbBytes(picture);
    if (!png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr)) {
        error = "cannot write " + path + ": " + image.message;
        return false;
    }
    return true;
}

std::string difference(const Picture& expected, const Picture& actual) {
    if (expected.width != actual.width || expected.height != actual.height) {
        return "the picture is " + std::to_string(actual.width) + " x " +
               std::to_string(actual.height) + ", the reference " + std::to_string(expected.width) +
               " x " + std::to_string(expected.height);
    }
    std::size_t differing = 0;
    std::size_t first = 0;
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
