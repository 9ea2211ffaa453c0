// The keys a gamepad's controls hold, as the program sets them: kept here,
// away from any platform, and read by each backend's gamepad code.
#include "facility/facility.h"
#include "platform.h"
#include "screen_state.h"

namespace facility {
namespace {

GamepadKeys chosen;

}  // namespace

void setGamepadKeys(const GamepadKeys& keys) {
    // The display thread reads them while it holds the lock.
    detail::ScreenGuard hold;
    chosen = keys;
}

namespace detail {

GamepadKeys gamepadKeys() {
    return chosen;
}

}  // namespace detail
}  // namespace facility
