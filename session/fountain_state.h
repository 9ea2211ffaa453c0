// The fountain's state as its replay prints it, to any writer with
// replay::JsonWriter's calls: the JSON Lines of fountain_replay and the
// checksum of a recorded session (session::StateHash), which always covers
// the particles too.
#pragma once

#include "emitter.h"
#include "state_hash.h"

namespace fountain_state {

template <class Writer>
void writeState(Writer& w, int frame, const fountain::Emitter& e, bool withParticles) {
    w.beginObject();
    w.key("frame");
    w.integer(frame);
    w.key("x");
    w.integer(e.x);
    w.key("y");
    w.integer(e.y);
    w.key("z");
    w.integer(e.z);
    w.key("capacity");
    w.integer(e.capacity);
    w.key("released");
    w.integer(e.released);
    w.key("rate");
    w.integer(e.rate);
    w.key("lifetime");
    w.integer(e.lifetime);
    w.key("mode");
    w.integer(e.mode);
    w.key("expired");
    w.integer(e.expired);
    w.key("flags");
    w.integer(e.flags);
    if (withParticles) {
        w.key("particles");
        w.beginArray();
        for (int i = 0; i < e.released; ++i) {
            const fountain::Particle& p = e.particles[i];
            w.beginArray();
            w.single(p.x);
            w.single(p.y);
            w.single(p.z);
            w.single(p.vx);
            w.single(p.vy);
            w.single(p.vz);
            w.integer(p.life);
            w.integer(p.live);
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

}  // namespace fountain_state
