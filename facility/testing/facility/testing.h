// What the facility gives its own tests and benchmarks, and no program: a
// lower CPU level than the machine's, the plain numbers of the random
// look-ahead, and the in-memory backend's failing screen and view of the
// lock. Not installed; a program's headers are facility/include/facility.
#pragma once

#include <cstddef>

#include "facility/cpu_versions.h"

namespace facility {

// Versions are chosen from now on as if the processor ran no more than
// `level` (at most cpuLevel()), and every choice made so far is made again:
// the slower versions run on a fast machine.
void limitCpuLevel(CpuLevel level);

// Writes the next `count` numbers of the random sequence to out[0] ..
// out[count - 1], exactly what `count` calls of random01 would return, in
// the same order, without taking them: the sequence stays where it is, and
// random01 returns those numbers again. random01PeekJitter's look-ahead,
// each number as random01 gives it.
void random01Peek(double* out, std::size_t count);

namespace memory {

// Makes the following openScreen calls fail (as when no window can open);
// memory::reset lets them succeed again.
void failOpen(bool fail);
// Whether the program currently holds the screen lock.
bool screenLocked();

}  // namespace memory
}  // namespace facility
