#include <facility/facility.h>

#include "world.h"

namespace arena {

namespace {

struct StarLook {
    facility::Colour centre;
    facility::Colour arms;  // 0: a single pixel
};

// Kinds 1..6; index 0 is unused.
constexpr StarLook starLooks[7] = {
    {0, 0},           {0xFFFFFFFFu, 0},           {0xFFCDCDCDu, 0},           {0xFF646464u, 0},
    {0xFF969696u, 0}, {0xFFFAFAFAu, 0xFF5A5A5Au}, {0xFFAAAAAAu, 0xFF323232u},
};

struct PlanetLook {
    float radius;
    facility::Colour disc;
    facility::Colour outline;
};

// Kinds 1..3; index 0 is unused.
constexpr PlanetLook planetLooks[4] = {
    {0.0f, 0, 0},
    {20.0f, 0xFFA81818u, 0xFF940404u},
    {40.0f, 0xFFFFFF80u, 0xFFCDCD58u},
    {25.0f, 0xFF00C000u, 0xFF009800u},
};

}  // namespace

void drawStars() {
    // A thousand stars a frame: not worked out for frames nobody sees.
    if (!facility::drawingOn()) return;
    // No culling: the facility clips what lies off the screen.
    for (int i = 1; i <= starCount; ++i) {
        const GameObject& s = stars[i];
        if (s.kind < 1 || s.kind > 6) continue;
        const StarLook& look = starLooks[s.kind];
        const float sx = static_cast<float>(static_cast<double>(s.x) - CameraX);
        const float sy = static_cast<float>(static_cast<double>(s.y) - CameraY);
        if (look.arms != 0) {
            facility::drawLine(static_cast<float>((s.x - 1.0) - CameraX), sy,
                               static_cast<float>((s.x + 1.0) - CameraX), sy, look.arms);
            facility::drawLine(sx, static_cast<float>((s.y - 1.0) - CameraY), sx,
                               static_cast<float>((s.y + 1.0) - CameraY), look.arms);
        }
        // The bright centre goes over the crossing of the arms.
        facility::drawPixel(sx, sy, look.centre);
    }
}

void drawPlanets() {
    for (int i = 1; i <= planetCount; ++i) {
        const GameObject& p = planets[i];
        if (p.kind < 1 || p.kind > 3) continue;
        const PlanetLook& look = planetLooks[p.kind];
        const float sx = static_cast<float>(static_cast<double>(p.x) - CameraX);
        const float sy = static_cast<float>(static_cast<double>(p.y) - CameraY);
        // Aspect 0.0 takes the screen's own, a round disc at 640 x 480; the
        // darker ring lies on the disc's edge.
        facility::drawCircle(sx, sy, look.radius, look.disc, 0.0f, 0.0f, 6.283186f, true);
        facility::drawCircle(sx, sy, look.radius, look.outline, 0.0f, 0.0f, 6.283186f, false);
    }
}

}  // namespace arena
