// Draws the programs' menu icons with the games' own drawing code on the
// in-memory backend and writes them as PNG files in the hicolor layout:
//
//   draw_icons DIR    writes DIR/<N>x<N>/apps/{arena,arena_lockcam,fountain}.png
//                     for N = 32, 48, 64, 128 and 256
//
// arena and arena_lockcam show the ship among a few stars, drawn small and
// enlarged by whole factors so that the pixels stay crisp as in the game;
// fountain shows the top-left corner of its screen, the stream in full.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <facility/facility.h>
#include <facility/memory.h>
#include <pictures/png.h>

#include "fountain.h"
#include "world.h"

namespace {

constexpr int iconSizes[] = {32, 48, 64, 128, 256};

using Image = std::vector<std::uint32_t>;  // square, row by row

struct IconStar {
    double x, y;  // as fractions of the side
    std::int32_t kind;
};

// Off the ship's outline whatever its heading.
constexpr IconStar iconStars[] = {
    {0.10, 0.12, 5}, {0.84, 0.09, 1}, {0.91, 0.55, 3}, {0.86, 0.88, 6},
    {0.45, 0.92, 2}, {0.09, 0.70, 4}, {0.50, 0.05, 3}, {0.08, 0.40, 1},
};

// The ship at `headingDeg` in the middle of a `side` x `side` view of stars.
Image drawShipIcon(int side, std::int32_t headingDeg) {
    facility::memory::reset();
    arena::zeroState();
    facility::openScreen(side, side, 32, 1, 0, 0);
    int slot = 1;
    for (const IconStar& s : iconStars) {
        arena::stars[slot].x = static_cast<float>(s.x * side);
        arena::stars[slot].y = static_cast<float>(s.y * side);
        arena::stars[slot].kind = s.kind;
        ++slot;
    }
    arena::CameraX = 0;
    arena::CameraY = 0;
    arena::mainX = static_cast<float>(side / 2);
    arena::mainY = static_cast<float>(side / 2);
    arena::mainAngleDeg = headingDeg;
    arena::mainAngle = arena::degreesToRadians(headingDeg);
    facility::clearScreen();
    arena::drawStars();
    arena::drawShip();
    const std::uint32_t* page = facility::memory::pagePixels(0);
    Image image(page, page + side * side);
    facility::closeScreen();
    return image;
}

Image enlarge(const Image& small, int side, int factor) {
    const int big = side * factor;
    Image image(static_cast<std::size_t>(big) * big);
    for (int y = 0; y < big; ++y)
        for (int x = 0; x < big; ++x)
            image[static_cast<std::size_t>(y) * big + x] = small[(y / factor) * side + x / factor];
    return image;
}

// The icon of `size` from the ship drawn at a side that a whole factor
// enlarges to it: 32 for 32, 64, 128 and 256, and 24 for 48.
Image shipIcon(int size, std::int32_t headingDeg) {
    const int side = size % 32 == 0 ? 32 : 24;
    return enlarge(drawShipIcon(side, headingDeg), side, size / side);
}

// The fountain's screen after its stream has filled out, `corner` pixels
// square from the top left.
Image drawFountainCorner(int corner) {
    facility::memory::reset();
    // Module-level, as in the program: the particles are held to the end.
    static fountain::Emitter emitter;
    if (fountain::startUp(emitter, 1.0) != fountain::StartUp::ok) return {};
    for (int frame = 0; frame < 400; ++frame)
        fountain::runFrame(emitter);
    const std::uint32_t* page = facility::memory::pagePixels(0);
    const int width = facility::screenWidth();
    Image image;
    for (int y = 0; y < corner; ++y)
        image.insert(image.end(), page + y * width, page + y * width + corner);
    facility::closeScreen();
    return image;
}

// Smaller sizes average blocks of the top-left `region` pixels of the corner,
// brightened so that a sparse block still shows.
Image fountainIcon(const Image& corner, int cornerSide, int region, int size) {
    const int block = region / size;
    Image image(static_cast<std::size_t>(size) * size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            int lit = 0;
            for (int by = 0; by < block; ++by)
                for (int bx = 0; bx < block; ++bx)
                    lit += (corner[(y * block + by) * cornerSide + x * block + bx] & 0xFFFFFF) != 0;
            const int level = std::min(255, 3 * 255 * lit / (block * block));
            const auto c = static_cast<std::uint32_t>(level);
            image[static_cast<std::size_t>(y) * size + x] = 0xFF000000u | c << 16 | c << 8 | c;
        }
    }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw_icons DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const Image corner = drawFountainCorner(256);
    if (corner.empty()) {
        std::fprintf(stderr, "draw_icons: the fountain did not start\n");
        return 1;
    }
    for (int size : iconSizes) {
        const std::filesystem::path apps =
            dir / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
        std::error_code ec;
        std::filesystem::create_directories(apps, ec);
        // arena heads off to the upper right; the locked camera keeps its
        // ship pointing up in the middle.
        const struct {
            const char* name;
            Image image;
        } icons[] = {
            {"arena", shipIcon(size, 45)},
            {"arena_lockcam", shipIcon(size, 0)},
            // 48 does not divide 256: its blocks cover the top-left 240.
            {"fountain", fountainIcon(corner, 256, size == 48 ? 240 : 256, size)},
        };
        for (const auto& icon : icons) {
            std::string error;
            if (!pictures::writePngFile((apps / (std::string(icon.name) + ".png")).string(),
                                        icon.image.data(), size, size, error)) {
                std::fprintf(stderr, "draw_icons: %s\n", error.c_str());
                return 1;
            }
        }
    }
    return 0;
}
