/*
 * Starts up once, then runs whole frames until one finds Escape held.
 */
#include "world.h"

int main() {
    arena::startUp();
    while (!arena::runFrame()) {
    }
    return 0;
}
