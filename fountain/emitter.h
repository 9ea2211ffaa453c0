// The particle emitter: a plain record that owns one fixed array of
// particles, released from the emitter's position at `rate` a frame, aged by
// `mode`, moved with a random jitter and plotted as white pixels.
#pragma once

#include <cstdint>

namespace fountain {

// The fields of a particle, in their fixed order: X(type, name). The
// replays print them in this order, the checksum sums them so, and the
// player keeps them.
#define FOUNTAIN_PARTICLE_FIELDS(X)                  \
    X(float, x)                                      \
    X(float, y)                                      \
    X(float, z) /* carried and moved, never drawn */ \
    X(float, vx)                                     \
    X(float, vy)                                     \
    X(float, vz)                                     \
    X(std::int32_t, life) /* frames left to live */  \
    X(std::int32_t, live) /* 1 while live, 0 while waiting to be spawned */

// A particle is half a cache line and aligned to it, so that no particle
// straddles two lines.
struct alignas(32) Particle {
#define FOUNTAIN_MEMBER(type, name) type name;
    FOUNTAIN_PARTICLE_FIELDS(FOUNTAIN_MEMBER)
#undef FOUNTAIN_MEMBER
};
static_assert(sizeof(Particle) == 32, "eight four-byte fields");

// Flag bits.
inline constexpr std::uint8_t releasing = 1;
inline constexpr std::uint8_t visible = 2;
inline constexpr std::uint8_t moving = 4;

// Ageing modes.
inline constexpr std::int8_t noAgeing = 0;
inline constexpr std::int8_t oneShot = 1;
inline constexpr std::int8_t respawn = 2;

// The fields of an emitter, its particles aside, in their fixed order:
// X(type, name, initial). The replays print them in this order, the checksum
// sums them so, and the player keeps them.
#define FOUNTAIN_EMITTER_FIELDS(X)                                         \
    X(std::int32_t, x, 0)                                                  \
    X(std::int32_t, y, 0)                                                  \
    X(std::int32_t, z, 0)                                                  \
    X(std::int32_t, capacity, 0)                                           \
    X(std::int32_t, released, 0)                                           \
    X(std::int32_t, rate, 0)                                               \
    X(std::int32_t, lifetime, 100)                                         \
    X(std::int8_t, mode, 0)                                                \
    X(std::int32_t, expired, 0) /* mode 1: particles whose life ran out */ \
    X(std::uint8_t, flags, 0)

// The caller sets x, y, z, lifetime and mode directly; the procedures below
// do the rest. Particles 0..released-1 are the released ones.
struct Emitter {
#define FOUNTAIN_MEMBER(type, name, initial) type name = initial;
    FOUNTAIN_EMITTER_FIELDS(FOUNTAIN_MEMBER)
#undef FOUNTAIN_MEMBER
    Particle* particles = nullptr;
};

// Calls visit(name, pointer to the member) for every field of an emitter,
// its particles aside, in order.
template <class Visit>
void forEachEmitterField(Visit&& visit) {
#define FOUNTAIN_VISIT(type, name, initial) visit(#name, &Emitter::name);
    FOUNTAIN_EMITTER_FIELDS(FOUNTAIN_VISIT)
#undef FOUNTAIN_VISIT
}

// Calls visit(name, pointer to the member) for every field of a particle, in
// order.
template <class Visit>
void forEachParticleField(Visit&& visit) {
#define FOUNTAIN_VISIT(type, name) visit(#name, &Particle::name);
    FOUNTAIN_PARTICLE_FIELDS(FOUNTAIN_VISIT)
#undef FOUNTAIN_VISIT
}

// Sets capacity and rate and obtains `count` zero-filled particles (all
// waiting to be spawned). When the storage cannot be had, or count < 0, the
// emitter gets capacity 0 and no array, so update and draw do nothing.
// Call once per emitter: the array is held for the rest of the run.
void init(Emitter& emitter, std::int32_t count, std::int32_t rate);

// Sets releasing, visible and moving.
void start(Emitter& emitter);

// One frame: release, ageing by mode, spawning and movement. Takes three
// random01 values for each particle it moves, none for a spawn.
void update(Emitter& emitter);

// update moves particles with one of a few versions of the same steps, one
// for each instruction set it can use; all give the same singles, and the
// fastest this processor runs is chosen at the first update
// (useMovementVersion in fountain_testing.h chooses another).

// Plots the released particles on the work page in 0x00FFFFFF.
void draw(const Emitter& emitter);

}  // namespace fountain
