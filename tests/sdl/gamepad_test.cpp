// Gamepads on the SDL2 backend, in a real X server: SDL's virtual joystick
// stands in for a gamepad in the common layout, and what it holds reaches
// keyDown as the keys the program gave its controls, plugged in and pulled
// out while held.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "facility/facility.h"
#include "x_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using namespace sdl_tests;

// Counts over all 128 scan codes, not just the ones in testKeys, so a wrong key shows up as well
// as a missing one. A held key reads as -1, which is why the answer is compared with 0 rather than
// added as it is.
int heldCount() {
    int held = 0;
    for (int code = 0; code < 128; ++code)
        held += facility::keyDown(code) != 0;
    return held;
}

// The scan codes held, for a failure's message: a key not among the
// gamepad's would come from the X server's keyboard.
std::string heldCodes() {
    std::string codes;
    for (int code = 0; code < 128; ++code)
        if (facility::keyDown(code) != 0) codes += " " + std::to_string(code);
    return codes.empty() ? " none" : codes;
}

// What the test gives the controls: a key each, none shared, so that each
// row below shows one control.
constexpr facility::GamepadKeys testKeys{
    .a = 57,
    .b = 50,
    .x = 49,
    .y = 21,
    .leftShoulder = 2,
    .rightShoulder = 3,
    .back = 1,
    .start = 28,
    .dpadUp = 72,
    .dpadDown = 80,
    .dpadLeft = 75,
    .dpadRight = 77,
    .stickUp = 17,
    .stickDown = 31,
    .stickLeft = 30,
    .stickRight = 32,
};

// A gamepad plugged in after the screen opened, the window focused.
class GamepadTest : public testing::Test {
  protected:
    // Negative while no virtual joystick is attached; pullOut tests it before detaching.
    int device = -1;
    SDL_Joystick* pad = nullptr;

    // The keys are set before the screen opens and the pad is plugged in last, once SDL's
    // controller support runs. An ASSERT that fails here leaves SetUp at once and the test body is
    // skipped, but googletest still calls TearDown.
    void SetUp() override {
        ASSERT_NE(xDisplay(), nullptr) << "the test command must start an X server";
        facility::setGamepadKeys(testKeys);
        ASSERT_EQ(facility::openScreen(320, 240, 32, 2, 0, 0), 0) << "window should open";
        Window window = 0;
        // The condition stores the window as it tests it. windowOf answers only with a viewable
        // window, and the X server refuses to give the focus to any other.
        ASSERT_TRUE(waitUntil([&] { return (window = windowOf(getpid())) != 0; })) << "no window";
        XSetInputFocus(xDisplay(), window, RevertToPointerRoot, CurrentTime);
        // Waits until the server has handled the focus request. Unless a hint says otherwise, SDL
        // drops joystick presses while its program has no focused window.
        XSync(xDisplay(), False);
        ASSERT_TRUE(waitUntil([] { return SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0; }))
            << "the display thread should start SDL's game controllers";
        // This thread drives the virtual joystick, which SDL guards with its
        // own lock; that the display thread has made the lock is told here
        // by the screen lock, which it takes at every refresh since.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        facility::lockScreen();
        facility::unlockScreen(0, -1);
        // Must stay the last step: an ASSERT failing inside plugIn returns from plugIn only, so a
        // line after it would run without a pad.
        plugIn();
    }
    // Takes the pad out while the screen is still open, then clears the keys so that the next test
    // does not inherit them. It also runs after a SetUp that failed half way, which pullOut's
    // checks allow for.
    void TearDown() override {
        pullOut();
        facility::closeScreen();
        facility::setGamepadKeys({});
    }

    void plugIn() {
        // The braces zero whatever is not set below, callbacks included, so the pad changes only
        // through the calls in button and stick.
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        // With as many axes and buttons as SDL's controller enums have, the enum values serve
        // directly as the indices that button and stick pass on.
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "test gamepad";
        // Both handles are kept: detaching takes this device index, while setting a button or an
        // axis takes the opened joystick.
        device = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(device, 0) << "no virtual joystick: " << SDL_GetError();
        pad = SDL_JoystickOpen(device);
        ASSERT_NE(pad, nullptr) << SDL_GetError();
    }
    // Closes before detaching and resets both fields, so a second call does nothing.
    // PulledOutWhileHeldLeavesNoKeyHeld relies on that: it pulls the pad out itself and TearDown
    // calls this again.
    void pullOut() {
        if (pad != nullptr) SDL_JoystickClose(pad);
        pad = nullptr;
        if (device >= 0) SDL_JoystickDetachVirtual(device);
        device = -1;
    }
    // Changes only the virtual pad's state; keyDown follows once the display thread has picked it
    // up, so the tests wait after calling this.
    void button(SDL_GameControllerButton b, bool held) {
        SDL_JoystickSetVirtualButton(pad, b, held ? 1 : 0);
    }
    // Takes SDL's axis range, -32768 to 32767, with up and left negative; the cast would mangle a
    // value outside it.
    void stick(int x, int y) {
        SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, static_cast<Sint16>(x));
        SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, static_cast<Sint16>(y));
    }
};

struct ButtonCase {
    const char* name;
    SDL_GameControllerButton button;
    int code;
};

// The codes repeat those in testKeys, so a key changed there must be changed here too.
const ButtonCase buttonCases[] = {
    {"A", SDL_CONTROLLER_BUTTON_A, 57},
    {"B", SDL_CONTROLLER_BUTTON_B, 50},
    {"X", SDL_CONTROLLER_BUTTON_X, 49},
    {"Y", SDL_CONTROLLER_BUTTON_Y, 21},
    {"LeftShoulder", SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 2},
    {"RightShoulder", SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 3},
    {"Back", SDL_CONTROLLER_BUTTON_BACK, 1},
    {"Start", SDL_CONTROLLER_BUTTON_START, 28},
    {"DpadUp", SDL_CONTROLLER_BUTTON_DPAD_UP, 72},
    {"DpadDown", SDL_CONTROLLER_BUTTON_DPAD_DOWN, 80},
    {"DpadLeft", SDL_CONTROLLER_BUTTON_DPAD_LEFT, 75},
    {"DpadRight", SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 77},
};

TEST_F(GamepadTest, EachButtonHoldsItsKeyExactlyWhileHeld) {
    for (const ButtonCase& c : buttonCases) {
        button(c.button, true);
        EXPECT_TRUE(waitUntil([&] { return facility::keyDown(c.code) == -1; }))
            << c.name << " held should hold scan code " << c.code;
        // Read after the wait has seen the expected key, so a count of 1 means that key and no
        // other.
        EXPECT_EQ(heldCount(), 1) << c.name << " should hold one key";
        button(c.button, false);
        // Waits for the release before the next row; a key still down would make that row count
        // two.
        EXPECT_TRUE(waitUntil([&] { return heldCount() == 0; }))
            << c.name << " let go should leave no key held";
    }
}

struct StickCase {
    const char* name;
    int x, y;
    int code;  // 0: none
};

// A push of 12000 out of 32768 is about 37 percent, short of half way, so those rows expect no
// key; the others push to the very end.
const StickCase stickCases[] = {
    {"left", -32768, 0, 30}, {"right", 32767, 0, 32},         {"up", 0, -32768, 17},
    {"down", 0, 32767, 31},  {"a little left", -12000, 0, 0}, {"a little up", 0, -12000, 0},
};

TEST_F(GamepadTest, TheStickHoldsADirectionPastHalfWay) {
    for (const StickCase& c : stickCases) {
        stick(c.x, c.y);
        if (c.code != 0) {
            EXPECT_TRUE(waitUntil([&] { return facility::keyDown(c.code) == -1; }))
                << "the stick pushed " << c.name << " should hold scan code " << c.code;
            EXPECT_EQ(heldCount(), 1) << "the stick pushed " << c.name;
        } else {
            // There is no change to wait for when nothing should happen, so the test gives a wrong
            // key 100 ms to turn up.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_EQ(heldCount(), 0)
                << "the stick pushed " << c.name << " is in the dead zone; held:" << heldCodes();
        }
        stick(0, 0);
        EXPECT_TRUE(waitUntil([&] { return heldCount() == 0; })) << "the stick back in the middle";
    }
}

TEST_F(GamepadTest, SeveralControlsAtOnceHoldTheirKeysTogether) {
    button(SDL_CONTROLLER_BUTTON_A, true);
    button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    stick(0, -32768);
    // All of it is asked in one condition because the three keys need not arrive at the same
    // moment; the count of 3 rules out a fourth.
    EXPECT_TRUE(waitUntil([] {
        return facility::keyDown(57) == -1 && facility::keyDown(77) == -1 &&
               facility::keyDown(17) == -1 && heldCount() == 3;
    })) << "A, the D-pad's right and the stick up should hold 57, 77 and 17 together";
}

TEST_F(GamepadTest, PulledOutWhileHeldLeavesNoKeyHeld) {
    button(SDL_CONTROLLER_BUTTON_A, true);
    stick(-32768, 0);
    // Stops the test here if the keys never went down, since finding none held after the pull
    // would then prove nothing.
    ASSERT_TRUE(waitUntil([] { return heldCount() == 2; }))
        << "A and the stick should hold two keys";
    // Neither the button nor the stick is let go first, so the keys can come up only because the
    // device went away.
    pullOut();
    EXPECT_TRUE(waitUntil([] { return heldCount() == 0; }))
        << "a gamepad pulled out should leave no key held";
    plugIn();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(heldCount(), 0) << "a gamepad plugged in with nothing pressed holds nothing; held:"
                              << heldCodes();
    // B was not pressed on the first pad, so its key can only come from the second.
    button(SDL_CONTROLLER_BUTTON_B, true);
    EXPECT_TRUE(waitUntil([] { return facility::keyDown(50) == -1; }))
        << "the gamepad plugged in again should play";
}

TEST_F(GamepadTest, ControlsWithoutAKeyHoldNothing) {
    // Clears the keys with the pad already plugged in, so the change has to work without plugging
    // it in again.
    facility::setGamepadKeys({});
    button(SDL_CONTROLLER_BUTTON_A, true);
    stick(-32768, -32768);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(heldCount(), 0) << "with no keys given, a gamepad holds none; held:" << heldCodes();
}

}  // namespace
