// The keys one frame of a program sees: every key poll of the frame reads
// this record instead of the keyboard. A program's frame takes its record
// either from the keyboard, read at the moments the frame polls it, or whole
// from a recording, so that the one frame serves the program as it is
// played, recorded, replayed and watched.
#pragma once

#include <cstdint>

#include "facility/facility.h"

namespace facility {

// Which of the 128 PC scan codes are held.
struct KeyRecord {
    std::uint64_t bits[2] = {0, 0};

    void set(int code) { bits[code >> 6] |= std::uint64_t{1} << (code & 63); }
    void clear(int code) { bits[code >> 6] &= ~(std::uint64_t{1} << (code & 63)); }
    bool has(int code) const { return (bits[code >> 6] >> (code & 63) & 1) != 0; }
    bool operator==(const KeyRecord&) const = default;

    // Takes the key's state from the keyboard (keyDown), as a poll there.
    void read(int code) {
        if (keyDown(code) != 0) {
            set(code);
        } else {
            clear(code);
        }
    }
};

// Where a frame takes its keys from.
enum class KeysFrom {
    keyboard,  // read from keyDown at the frame's polls, into its record
    given,     // the record already holds the frame's keys: a session's, a script's
};

}  // namespace facility
