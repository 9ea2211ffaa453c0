// square [--window] | --help | --version: the square on the desktop.
#include <facility/facility.h>
#include <facility/version.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "square.h"

namespace {

constexpr char usage[] =
    "usage: square [--window]\n"
    "       square --help | --version\n\n"
    "A square the arrow keys steer, leaving a trail. Escape quits.\n\n"
    "  --window     start in a window instead of the full screen\n"
    "  -h, --help   print this help and exit\n"
    "  --version    print the name and the facility's version and exit\n";

// Writes what --help or --version asked for: 0, or 1 when it cannot be
// written.
int print(std::string_view text) {
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return written && std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    bool window = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--window") {
            window = true;
        } else if (arg == "--help" || arg == "-h") {
            return print(usage);
        } else if (arg == "--version") {
            return print("square (facility " + std::string(facility::version) + ")\n");
        } else {
            std::fprintf(stderr, "square: unknown argument '%s'\n%s", argv[i], usage);
            return 2;
        }
    }
    if (facility::openScreen(square::width, square::height, 32, 1, window ? 0 : 1, 0) != 0) {
        const std::string_view why = facility::screenFailure();
        std::fprintf(stderr, "square: %.*s\n", static_cast<int>(why.size()), why.data());
        return 1;
    }
    square::start();
    facility::KeyRecord held;
    do {
        facility::sleepMs(16);
        for (const int code : square::keys) {
            held.read(code);
        }
    } while (square::frame(held));
    facility::closeScreen();
    return 0;
}
