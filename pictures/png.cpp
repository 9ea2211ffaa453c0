// libpng's simplified interface: it keeps its error jumps to itself, so no
// longjmp crosses our frames.
#include "pictures/png.h"

#include <png.h>

#include <cerrno>
#include <cstring>

namespace pictures {

namespace {

// The page as the red, green and blue bytes libpng takes.
std::vector<std::uint8_t> rgbBytes(const std::uint32_t* pixels, int width, int height) {
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<std::uint8_t> rgb(3 * count);
    for (std::size_t i = 0; i < count; ++i) {
        rgb[3 * i + 0] = static_cast<std::uint8_t>(pixels[i] >> 16);
        rgb[3 * i + 1] = static_cast<std::uint8_t>(pixels[i] >> 8);
        rgb[3 * i + 2] = static_cast<std::uint8_t>(pixels[i]);
    }
    return rgb;
}

}  // namespace

bool writePng(std::FILE* file, const std::uint32_t* pixels, int width, int height,
              std::string& error) {
    if (pixels == nullptr || width <= 0 || height <= 0) {
        error = "no picture to write";
        return false;
    }
    const std::vector<std::uint8_t> rgb = rgbBytes(pixels, width, height);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    errno = 0;
    const int written = png_image_write_to_stdio(&image, file, 0, rgb.data(), 0, nullptr);
    const bool flushed = written != 0 && std::fflush(file) == 0 && !std::ferror(file);
    if (flushed) return true;
    // A failed write leaves errno, which says more than libpng's message.
    error = errno != 0 ? std::strerror(errno) : image.message;
    png_image_free(&image);
    return false;
}

bool writePngFile(const std::string& path, const std::uint32_t* pixels, int width, int height,
                  std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    std::string why;
    bool ok = writePng(file, pixels, width, height, why);
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        why = std::strerror(errno);
    }
    if (!ok) error = "cannot write '" + path + "': " + why;
    return ok;
}

bool readPngFile(const std::string& path, Picture& picture, std::string& error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        error = "cannot read '" + path + "': " + image.message;
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
        error = "cannot read '" + path + "': " + image.message;
        png_image_free(&image);
        return false;
    }
    Picture read;
    read.width = static_cast<int>(image.width);
    read.height = static_cast<int>(image.height);
    read.pixels.resize(rgb.size() / 3);
    for (std::size_t i = 0; i < read.pixels.size(); ++i) {
        read.pixels[i] = 0xFF000000u | std::uint32_t{rgb[3 * i]} << 16 |
                         std::uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
    }
    picture = std::move(read);
    return true;
}

}  // namespace pictures
