// What the fountain's tests and benchmarks call and the program does not.
#pragma once

#include "emitter.h"

namespace fountain {

// Makes version `index` of the particle moves (0 is the fastest this
// processor runs) the one update uses and returns its name, or returns null
// when there is no such version: the tests run each in turn.
const char* useMovementVersion(int index);

// Gives the particle array back and leaves capacity 0. The program never
// calls it (its emitter lives until exit); tests do, to stay leak-free.
void destroy(Emitter& emitter);

}  // namespace fountain
