// The arena game's state as the replay prints it, field by field in a fixed
// order, to any writer with replay::JsonWriter's calls: the JSON Lines of
// the replay programs, and the checksum that a recording writes and a
// replay checks (session::StateHash), so both cover the same fields. Which
// variables and fields are written, and in what order, is the game's own
// list of its state (arena::forEachStateVariable in world.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>

#include "state_hash.h"
#include "world.h"

namespace arena_state {

// A single as a single and an int32 as an integer; the locked camera's
// position is whole, the inertial one's a single.
template <class Writer>
void writeValue(Writer& w, float value) {
    w.single(value);
}
template <class Writer>
void writeValue(Writer& w, std::int32_t value) {
    w.integer(value);
}

// The fields of `object` that `families` use, in the record's order, each
// under its name or, as bare values, one after the other.
template <class Writer>
void writeFields(Writer& w, const arena::GameObject& object, unsigned families, bool named) {
    arena::forEachObjectField([&](const char* name, auto member, unsigned usedBy) {
        if ((usedBy & families) == 0) return;
        if (named) w.key(name);
        writeValue(w, object.*member);
    });
}

// The state after frame `frame` (0: after start-up, which alone carries the
// stars and planets: they never change).
template <class Writer>
void writeState(Writer& w, int frame) {
    constexpr bool summing = std::is_same_v<Writer, session::StateHash>;
    w.beginObject();
    w.key("frame");
    w.integer(frame);
    arena::forEachStateVariable([&](const char* name, const auto& variable, auto useOf) {
        constexpr arena::StateUse use = decltype(useOf)::value;
        if constexpr (use.written && (use.summed || !summing)) {
            if constexpr (use.fields == 0) {
                w.key(name);
                writeValue(w, variable);
            } else if (!use.firstLine || frame == 0) {
                // Slots 1..N: the objects of an array, each as an object of
                // its fields or, for what never changes, as a bare array.
                w.key(name);
                w.beginArray();
                for (std::size_t i = 1; i < std::size(variable); ++i) {
                    if (use.firstLine) {
                        w.beginArray();
                        writeFields(w, variable[i], use.fields, false);
                        w.endArray();
                    } else {
                        w.beginObject();
                        writeFields(w, variable[i], use.fields, true);
                        w.endObject();
                    }
                }
                w.endArray();
            }
        }
    });
    w.endObject();
}

// The checksum of the state after frame `frame`.
inline std::uint64_t stateSum(int frame) {
    session::StateHash hash;
    writeState(hash, frame);
    return hash.value();
}

}  // namespace arena_state
