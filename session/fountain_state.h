// The fountain's state as its replay prints it, field by field in the
// emitter's fixed order, to any writer with replay::JsonWriter's calls: the
// JSON Lines of fountain_replay and the checksum of a recorded session
// (session::StateHash), which always covers the particles too. Which fields
// are written, and in what order, is the game's own list of them
// (FOUNTAIN_EMITTER_FIELDS and FOUNTAIN_PARTICLE_FIELDS in emitter.h); the
// player's kept states come from the same list.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "emitter.h"
#include "state_hash.h"

namespace fountain_state {

// A single as a single, every whole number as an integer.
template <class Writer, class Value>
void writeValue(Writer& w, Value value) {
    if constexpr (std::is_floating_point_v<Value>) {
        w.single(value);
    } else {
        w.integer(value);
    }
}

template <class Writer>
void writeState(Writer& w, int frame, const fountain::Emitter& e, bool withParticles) {
    w.beginObject();
    w.key("frame");
    w.integer(frame);
    fountain::forEachEmitterField([&](const char* name, auto member) {
        w.key(name);
        writeValue(w, e.*member);
    });
    if (withParticles) {
        // The released ones, each as a bare array of its fields.
        w.key("particles");
        w.beginArray();
        for (int i = 0; i < e.released; ++i) {
            w.beginArray();
            fountain::forEachParticleField(
                [&](const char*, auto member) { writeValue(w, e.particles[i].*member); });
            w.endArray();
        }
        w.endArray();
    }
    w.endObject();
}

// The checksum of the whole state after frame `frame`, particles included.
inline std::uint64_t stateSum(int frame, const fountain::Emitter& e) {
    session::StateHash hash;
    writeState(hash, frame, e, true);
    return hash.value();
}

// The whole state as the player keeps it: every field of the emitter and
// its released particles, not the array that holds them.
struct KeptState {
#define FOUNTAIN_KEPT(type, name, initial) type name = initial;
    FOUNTAIN_EMITTER_FIELDS(FOUNTAIN_KEPT)
#undef FOUNTAIN_KEPT
    std::vector<fountain::Particle> particles;
};

// What it holds beyond its own size.
inline std::size_t keptBytes(const KeptState& s) {
    return s.particles.capacity() * sizeof(fountain::Particle);
}

inline void save(KeptState& s, const fountain::Emitter& e) {
#define FOUNTAIN_SAVE(type, name, initial) s.name = e.name;
    FOUNTAIN_EMITTER_FIELDS(FOUNTAIN_SAVE)
#undef FOUNTAIN_SAVE
    s.particles.assign(e.particles, e.particles + e.released);
}

// Into the emitter's own array, which start-up gave it.
inline void restore(fountain::Emitter& e, const KeptState& s) {
#define FOUNTAIN_RESTORE(type, name, initial) e.name = s.name;
    FOUNTAIN_EMITTER_FIELDS(FOUNTAIN_RESTORE)
#undef FOUNTAIN_RESTORE
    std::copy(s.particles.begin(), s.particles.end(), e.particles);
    // Particles not yet released are as start-up left them: zero.
    std::fill(e.particles + s.particles.size(), e.particles + e.capacity, fountain::Particle{});
}

}  // namespace fountain_state
