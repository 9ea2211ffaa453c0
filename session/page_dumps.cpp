// A page written as a picture file, PPM or PNG by the name's ending, and any
// file the replays write, through the safe file.
#include <cerrno>
#include <cstring>
#include <vector>

#include <pictures/png.h>
#include <pictures/safe_file.h>

#include "messages.h"
#include "replay_common.h"

namespace replay {

namespace {

// Writes a binary PPM: a short text header, then three bytes a pixel, row by row. Each pixel holds
// red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the top byte is dropped, so
// 0x00FF8000 becomes FF 80 00.
bool encodePpm(std::FILE* file, const std::uint32_t* pixels, int width, int height) {
    bool ok = std::fprintf(file, "P6\n%d %d\n255\n", width, height) > 0;
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < height && ok; ++y) {
        const std::uint32_t* source = pixels + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            row[3 * x + 0] = static_cast<unsigned char>(source[x] >> 16);
            row[3 * x + 1] = static_cast<unsigned char>(source[x] >> 8);
            row[3 * x + 2] = static_cast<unsigned char>(source[x]);
        }
        // A short write ends the loop through `ok`, and errno is left as it stands for writeSafely
        // to report.
        ok = std::fwrite(row.data(), 1, row.size(), file) == row.size();
    }
    return ok;
}

// The size test must come first: without it the subtraction would wrap for a text shorter than
// `end`, and substr would throw.
bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Writes a dump file with `encode`, as pictures::SafeFile writes it.
template <typename Encode>
bool writeSafely(const std::string& path, std::string& error, Encode encode) {
    pictures::SafeFile out;
    std::string why;
    if (!out.open(path, false, why)) {
        error = "cannot write the dump file " + programs::quoted(path) + ": " + why;
        return false;
    }
    // Cleared so that an error left by some earlier call is not taken for the encoder's.
    errno = 0;
    bool ok = encode(out.stream(), why);
    // Kept before abandon() runs, since its own system calls may change errno.
    const int saved = ok ? 0 : errno;
    if (ok) {
        ok = out.commit(why);
    } else {
        // A system error replaces the encoder's text; that text stands when errno stayed 0.
        if (saved != 0 || why.empty()) why = std::strerror(saved);
        out.abandon();
    }
    if (!ok) error = "cannot write the dump file " + programs::quoted(path) + ": " + why;
    return ok;
}

}  // namespace

bool writePpm(const std::string& path, const std::uint32_t* pixels, int width, int height,
              std::string& error) {
    if (pixels == nullptr || width <= 0 || height <= 0) {
        error = "no page to write to " + programs::quoted(path);
        return false;
    }
    return writeSafely(path, error, [&](std::FILE* file, std::string&) {
        return encodePpm(file, pixels, width, height);
    });
}

// The ending is compared by exact case: "a.png" gives a PNG, while "a.PNG" and other names give a
// PPM, whose writer makes the same check for an empty page.
bool writeDump(const std::string& path, const std::uint32_t* pixels, int width, int height,
               std::string& error) {
    if (!endsWith(path, ".png")) return writePpm(path, pixels, width, height, error);
    if (pixels == nullptr || width <= 0 || height <= 0) {
        error = "no page to write to " + programs::quoted(path);
        return false;
    }
    return writeSafely(path, error, [&](std::FILE* file, std::string& why) {
        return pictures::writePng(file, pixels, width, height, why);
    });
}

// Stops at the first dump that fails; those written before it stay.
bool writeLastDumps(const Options& options, const std::uint32_t* pixels, int width, int height,
                    std::string_view program) {
    for (const Dump& dump : options.dumps) {
        if (!dump.last) continue;
        std::string error;
        if (!writeDump(dump.path, pixels, width, height, error)) {
            programs::say(program, error);
            return false;
        }
    }
    return true;
}

}  // namespace replay
