// Many random numbers in one call, for programs that use thousands a frame.
// Not part of the programs' common facility: the fountain's update uses it,
// looking at the numbers a run of particles may take, then taking as many
// as they did.
#pragma once

#include <cstddef>
#include <cstdint>

#include "facility/facility.h"

namespace facility {

// Writes the next `count` numbers of the random sequence to out[0] ..
// out[count - 1] without taking them, each number r that random01 would
// return, in the same order, as the jitter 2.0 * r - 1.0 (exactly that
// double, from -1 up to but not including 1): made where the numbers are
// made, it costs nothing on top of them. The sequence stays where it is,
// and random01 returns those numbers again.
// With random01Skip, a caller that learns only while working through the
// numbers how many it uses takes exactly those.
void random01PeekJitter(double* out, std::size_t count);

// Takes the next `count` numbers without writing them anywhere: the
// sequence goes on where `count` calls of random01 would leave it.
void random01Skip(std::size_t count);

// Where the random sequence stands: its seed's key and the number it is at.
// A player of recorded sessions keeps it with the state of a frame and
// goes back to it, and the sequence goes on from there as it did.
struct RandomPlace {
    std::uint64_t key;
    std::uint64_t next;
};
RandomPlace randomPlace();
void setRandomPlace(const RandomPlace& place);

}  // namespace facility
