// The display numbers the tests' X servers take. Unset, TEST_DISPLAY_BASE
// leaves the choice to Xvfb, which takes the first free number from :0 up
// (-displayfd); set to N, a server is started on the first of :N to :N+49
// that no server holds, the next one tried when another took it first.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace xdisplays {

// The display arguments to try in turn, each ":N", or one empty one for
// Xvfb's own choice.
inline std::vector<std::string> choices() {
    const char* base = std::getenv("TEST_DISPLAY_BASE");
    if (base == nullptr || *base == '\0') return {""};
    std::vector<std::string> numbers;
    const int first = std::atoi(base);
    // :N+50 up is tests/xvfb-run-tests'.
    for (int n = first; n < first + 50; ++n) {
        const std::string held = "/tmp/.X" + std::to_string(n) + "-lock";
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        if (access(held.c_str(), F_OK) != 0 && access(socket.c_str(), F_OK) != 0)
            numbers.push_back(":" + std::to_string(n));
    }
    return numbers;
}

// What a killed X server leaves of display ":N": its lock and its socket.
inline void removeLeftovers(const std::string& name) {
    const std::string number = name.substr(1);
    unlink(("/tmp/.X" + number + "-lock").c_str());
    unlink(("/tmp/.X11-unix/X" + number).c_str());
}

}  // namespace xdisplays
