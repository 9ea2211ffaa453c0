// The fountain program: the one live loop of every program, over the
// fountain's shape.
#include "fountain_program.h"
#include "live_loop.h"

int main(int argc, char** argv) {
    return programs::runLive<programs::FountainProgram>(argc, argv);
}
