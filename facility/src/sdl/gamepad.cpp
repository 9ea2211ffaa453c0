// Gamepads: SDL's game controllers, opened as they are plugged in and
// closed as they are pulled out, read by the display thread with the keys.
// Each control held holds the key the program gave it (setGamepadKeys), so
// keyDown, a recorded session and its replay see a key and nothing else.
#include <SDL.h>

#include "platform.h"
#include "sdl/backend.h"

namespace facility::sdl {
namespace {

// How far the stick must be pushed to hold a direction: half-way.
constexpr int stickHalfWay = 16384;

void open(Display& d, int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    for (SDL_GameController* pad : d.gamepads) {
        if (pad != nullptr && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) == id)
            return;
    }
    for (SDL_GameController*& pad : d.gamepads) {
        if (pad == nullptr) {
            pad = SDL_GameControllerOpen(deviceIndex);
            return;
        }
    }
}

void close(Display& d, SDL_JoystickID id) {
    for (SDL_GameController*& pad : d.gamepads) {
        if (pad != nullptr && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) == id) {
            SDL_GameControllerClose(pad);
            pad = nullptr;
        }
    }
}

void hold(bool (&down)[keyCount], int code, bool held) {
    if (held && code > 0 && code < keyCount) down[code] = true;
}

}  // namespace

void startGamepads() {
    // Without the subsystem (no joystick support) there are no gamepads.
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void stopGamepads(Display& d) {
    for (SDL_GameController*& pad : d.gamepads) {
        if (pad != nullptr) SDL_GameControllerClose(pad);
        pad = nullptr;
    }
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool gamepadsOpen(const Display& d) {
    for (SDL_GameController* pad : d.gamepads)
        if (pad != nullptr) return true;
    return false;
}

void gamepadEvent(Display& d, const SDL_Event& event) {
    if (event.type == SDL_CONTROLLERDEVICEADDED) open(d, event.cdevice.which);
    if (event.type == SDL_CONTROLLERDEVICEREMOVED) close(d, event.cdevice.which);
}

void readGamepads(const Display& d, bool (&down)[keyCount]) {
    const GamepadKeys keys = detail::gamepadKeys();
    for (SDL_GameController* pad : d.gamepads) {
        if (pad == nullptr) continue;
        auto button = [pad](SDL_GameControllerButton b) {
            return SDL_GameControllerGetButton(pad, b) != 0;
        };
        hold(down, keys.a, button(SDL_CONTROLLER_BUTTON_A));
        hold(down, keys.b, button(SDL_CONTROLLER_BUTTON_B));
        hold(down, keys.x, button(SDL_CONTROLLER_BUTTON_X));
        hold(down, keys.y, button(SDL_CONTROLLER_BUTTON_Y));
        hold(down, keys.leftShoulder, button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER));
        hold(down, keys.rightShoulder, button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER));
        hold(down, keys.back, button(SDL_CONTROLLER_BUTTON_BACK));
        hold(down, keys.start, button(SDL_CONTROLLER_BUTTON_START));
        hold(down, keys.dpadUp, button(SDL_CONTROLLER_BUTTON_DPAD_UP));
        hold(down, keys.dpadDown, button(SDL_CONTROLLER_BUTTON_DPAD_DOWN));
        hold(down, keys.dpadLeft, button(SDL_CONTROLLER_BUTTON_DPAD_LEFT));
        hold(down, keys.dpadRight, button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT));
        const int x = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
        const int y = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
        hold(down, keys.stickLeft, x < -stickHalfWay);
        hold(down, keys.stickRight, x > stickHalfWay);
        hold(down, keys.stickUp, y < -stickHalfWay);
        hold(down, keys.stickDown, y > stickHalfWay);
    }
}

}  // namespace facility::sdl
