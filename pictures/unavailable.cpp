// Picture files where libpng is not at hand (the web build): every write
// and read fails and says why.
#include "pictures/gif.h"
#include "pictures/png.h"

#include <algorithm>
#include <cmath>

namespace pictures {

namespace {
constexpr const char* why = "picture files are not written by this build";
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

std::int64_t clipSlot(double seconds) {
    const double slots = std::ceil(seconds * (100.0 / clipSlotCentiseconds) - 1e-6);
    return std::max<std::int64_t>(static_cast<std::int64_t>(slots) - 1, 0);
}

struct GifWriter::State {};
GifWriter::GifWriter() : s_(std::make_unique<State>()) {}
GifWriter::~GifWriter() = default;
int GifWriter::colourCount() const {
    return 0;
}
bool GifWriter::start(std::FILE*, int, int, int, std::string& error) {
    error = why;
    return false;
}
bool GifWriter::add(const std::uint32_t*, int, std::string& error) {
    error = why;
    return false;
}
void GifWriter::setLastDelay(int) {}
bool GifWriter::finish(std::string& error) {
    error = why;
    return false;
}

bool readGifFile(const std::string& path, Clip&, std::string& error) {
    error = "cannot read '" + path + "': " + why;
    return false;
}

}  // namespace pictures
