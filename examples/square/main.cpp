// The square on the desktop: --window, --record FILE, --help, --version, F12
// and F9, all the live loop's.
#include "live_loop.h"
#include "square.h"

int main(int argc, char** argv) {
    return programs::runLive<square::Square>(argc, argv);
}
