#include "fountain.h"

int main() {
    // Static, so the particle array stays reachable until exit: it is never
    // given back, and a leak checker must not take it for a leak.
    static fountain::Emitter emitter;
    return fountain::runFountain(emitter);
}
