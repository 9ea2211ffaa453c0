// Picture files where libpng is not at hand (the web build): every write
// and read fails and says why.
#include "pictures/png.h"

namespace pictures {

namespace {
constexpr const char* why = "PNG files are not written by this build";
}

bool writePng(std::FILE*, const std::uint32_t*, int, int, std::string& error) {
    error = why;
    return false;
}

bool writePngFile(const std::string& path, const std::uint32_t*, int, int, std::string& error) {
    error = "cannot write '" + path + "': " + why;
    return false;
}

bool readPngFile(const std::string& path, Picture&, std::string& error) {
    error = "cannot read '" + path + "': " + why;
    return false;
}

}  // namespace pictures
