#include "emitter.h"

#include <facility/facility.h>

#include <new>

namespace fountain {

namespace {

constexpr facility::Colour white = 0x00FFFFFFu;

// In mode 1 a particle whose life has run out stays live with life 0: it is
// neither aged nor moved again, and draw's life rule leaves it out. Particles
// released but not yet spawned are also at life 0, but not live.
bool expiredForGood(std::int8_t mode, const Particle& p) {
    return mode == oneShot && p.live != 0 && p.life == 0;
}

// Position plus velocity is rounded to single before the jitter is added.
float jittered(float position, float velocity) {
    float sum = static_cast<float>(static_cast<double>(position) + static_cast<double>(velocity));
    return static_cast<float>(static_cast<double>(sum) + (2.0 * facility::random01() - 1.0));
}

}  // namespace

void init(Emitter& emitter, std::int32_t count, std::int32_t rate) {
    emitter.rate = rate;
    emitter.capacity = 0;
    emitter.particles = nullptr;
    if (count < 0) return;
    // Value-initialised: every field zero, so every particle waits with live 0.
    Particle* particles = new (std::nothrow) Particle[count]();
    if (particles == nullptr) return;
    emitter.particles = particles;
    emitter.capacity = count;
}

void start(Emitter& emitter) {
    emitter.flags = releasing | visible | moving;
}

void update(Emitter& emitter) {
    if (emitter.expired == emitter.capacity) return;

    if (emitter.flags & releasing) {
        // Widened so that no rate can overflow; a negative rate never takes
        // released below 0.
        std::int64_t released = std::int64_t{emitter.released} + emitter.rate;
        if (released < 0) released = 0;
        if (released > emitter.capacity) {
            released = emitter.capacity;
            emitter.flags &= ~releasing;
        }
        emitter.released = static_cast<std::int32_t>(released);
    }

    // Held in locals: the particle stores could otherwise make the compiler
    // read the emitter's fields again on every particle.
    Particle* particles = emitter.particles;
    const std::int32_t released = emitter.released;
    const std::int8_t mode = emitter.mode;
    const std::int32_t lifetime = emitter.lifetime;
    const bool moves = (emitter.flags & moving) != 0;
    const float spawnX = static_cast<float>(emitter.x);
    const float spawnY = static_cast<float>(emitter.y);
    const float spawnZ = static_cast<float>(emitter.z);

    auto move = [&](Particle& p) {
        if (p.live == 0) {
            // A spawn takes no random number and does not move.
            p.x = spawnX;
            p.y = spawnY;
            p.z = spawnZ;
            p.vx = 1.0f;
            p.vy = 1.0f;
            p.vz = 1.0f;
            p.live = 1;
            p.life = lifetime;
            return;
        }
        if (expiredForGood(mode, p)) return;
        p.x = jittered(p.x, p.vx);
        p.y = jittered(p.y, p.vy);
        p.z = jittered(p.z, p.vz);
    };

    if (mode != oneShot) {
        // Ageing a particle touches only that particle and takes no random
        // number, so each one is aged and then moved in one pass: the same
        // steps in the same order for every particle, and the same draws.
        for (std::int32_t i = 0; i < released; ++i) {
            Particle& p = particles[i];
            if (mode != noAgeing) {
                // Particles released this update have never been spawned:
                // their life goes from 0 to -1, which matches no rule below.
                p.life -= 1;
                if (p.life == 0 && mode == respawn) {
                    p.live = 0;
                    p.life = lifetime;
                }
            }
            if (moves) move(p);
        }
        return;
    }

    // One-shot: the count of expired particles may end the update before
    // anything moves, so the ageing pass comes first, whole.
    for (std::int32_t i = 0; i < released; ++i) {
        Particle& p = particles[i];
        if (expiredForGood(mode, p)) continue;
        p.life -= 1;
        if (p.life != 0) continue;
        emitter.expired += 1;
        if (emitter.expired == emitter.capacity) return;
    }
    if (moves) {
        for (std::int32_t i = 0; i < released; ++i)
            move(particles[i]);
    }
}

void draw(const Emitter& emitter) {
    if (!(emitter.flags & visible)) return;
    const Particle* particles = emitter.particles;
    const std::int32_t released = emitter.released;
    const bool everyParticle = emitter.mode == noAgeing;
    for (std::int32_t i = 0; i < released; ++i) {
        const Particle& p = particles[i];
        if (p.life != 0 || everyParticle) facility::drawPixel(p.x, p.y, white);
    }
}

void destroy(Emitter& emitter) {
    delete[] emitter.particles;
    emitter.particles = nullptr;
    emitter.capacity = 0;
    emitter.released = 0;
}

}  // namespace fountain
