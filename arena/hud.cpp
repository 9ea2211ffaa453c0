#include <cstring>
#include <string_view>

#include <facility/facility.h>

#include "world.h"

namespace arena {

namespace {

constexpr facility::Colour white = 0xFFFFFFFFu;
constexpr facility::Colour lightBlue = 0xFF00B0D6u;
constexpr facility::Colour darkBlue = 0xFF0275BEu;
constexpr facility::Colour red = 0xFFFA0000u;

// The locked camera reads out as whole numbers.
facility::NumberText cameraText(CameraUnit value) {
    if constexpr (lockedCamera) {
        return facility::formatInt(value);
    } else {
        return facility::formatSingle(value);
    }
}

// Label and number side by side, built on the stack: a frame allocates
// nothing.
void drawReadout(float x, float y, std::string_view label, const facility::NumberText& number) {
    char text[64];
    const std::string_view digits = number.view();
    std::memcpy(text, label.data(), label.size());
    std::memcpy(text + label.size(), digits.data(), digits.size());
    facility::drawText(x, y, std::string_view(text, label.size() + digits.size()), darkBlue);
}

}  // namespace

void drawOverlay() {
    // Its numbers' text is not made for frames nobody sees.
    if (!facility::drawingOn()) return;
    // The compass does not turn with the ship; it only shows the convention.
    facility::drawLine(50, 80, 110, 80, white);
    facility::drawLine(80, 50, 80, 110, white);
    facility::drawText(77, 40, "0", lightBlue);
    facility::drawText(69, 114, "180", lightBlue);
    facility::drawText(114, 76, "90", lightBlue);
    facility::drawText(23, 76, "270", lightBlue);
    facility::drawText(12, 200, "1 - AI On", lightBlue);
    facility::drawText(12, 210, "2 - AI Off", lightBlue);

    drawReadout(320, 10, "Main object's angle:", facility::formatInt(mainAngleDeg));
    drawReadout(320, 30, "CameraX:", cameraText(CameraX));
    drawReadout(320, 40, "CameraY:", cameraText(CameraY));
    drawReadout(320, 50, "mainX:", facility::formatSingle(mainX));
    drawReadout(320, 60, "mainY:", facility::formatSingle(mainY));
    if constexpr (!lockedCamera) {
        drawReadout(320, 70, "camera_xinertia:", facility::formatSingle(camera_xinertia));
        drawReadout(320, 80, "camera_yinertia:", facility::formatSingle(camera_yinertia));
    }
}

void drawShip() {
    const double sx = static_cast<double>(mainX) - CameraX;
    const double sy = static_cast<double>(mainY) - CameraY;
    const double a = mainAngle;
    // The offsets are the game's own decimals, not 3/4 and 5/4 of full pi.
    const auto pointX = [&](double theta, double r) {
        return static_cast<float>(sx + r * std::sin(theta));
    };
    const auto pointY = [&](double theta, double r) {
        return static_cast<float>(sy - r * std::cos(theta));
    };
    const float noseX = pointX(a, 10.0), noseY = pointY(a, 10.0);
    const float rightX = pointX(a + 2.35619475, 10.0), rightY = pointY(a + 2.35619475, 10.0);
    const float tailX = pointX(a + 3.141593, 3.0), tailY = pointY(a + 3.141593, 3.0);
    const float leftX = pointX(a + 3.92699125, 10.0), leftY = pointY(a + 3.92699125, 10.0);
    facility::drawLine(noseX, noseY, rightX, rightY, red);
    facility::drawLine(rightX, rightY, tailX, tailY, red);
    facility::drawLine(tailX, tailY, leftX, leftY, red);
    facility::drawLine(leftX, leftY, noseX, noseY, red);
}

void drawBorder() {
    const double w = worldWidth - 1;
    const double h = worldHeight - 1;
    const auto screenX = [](double worldX) { return static_cast<float>(worldX - CameraX); };
    const auto screenY = [](double worldY) { return static_cast<float>(worldY - CameraY); };
    // Drawn whole every frame, on screen or not: clipping is drawLine's work.
    facility::drawLine(screenX(w), screenY(h), screenX(0), screenY(h), white);
    facility::drawLine(screenX(w), screenY(0), screenX(w), screenY(h), white);
    facility::drawLine(screenX(0), screenY(0), screenX(w), screenY(0), white);
    facility::drawLine(screenX(0), screenY(h), screenX(0), screenY(0), white);
}

}  // namespace arena
