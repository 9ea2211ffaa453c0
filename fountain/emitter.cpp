#include "emitter.h"
#include "fountain_testing.h"

#include <facility/cpu_versions.h>
#include <facility/facility.h>
#include <facility/pixel_runs.h>
#include <facility/random_block.h>

#include <algorithm>
#include <cstddef>
#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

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
// The jitter is 2r - 1 for the particle's random number r, which the
// random block makes ready (random01PeekJitter).
float jittered(float position, float velocity, double jitter) {
    float sum = static_cast<float>(static_cast<double>(position) + static_cast<double>(velocity));
    return static_cast<float>(static_cast<double>(sum) + jitter);
}

// Particles whose random numbers are fetched in one block: small enough for
// the numbers to stay in the nearest cache.
constexpr int runLength = 256;

// What the movement pass does to each particle, given the mode.
struct Steps {
    float x, y, z;  // the emitter's position as singles
    std::int32_t lifetime;
    bool ages;      // life is counted down here (modes other than 0 and 1)
    bool respawns;  // mode 2: a particle at life 1 runs out and is spawned again
    bool oneShot;   // mode 1, aged already: an expired particle stays put
};

// Ageing in the movement pass: a particle whose life runs out in mode 2 is
// respawned in the same update, which is a spawn with the full lifetime,
// and one not yet spawned is spawned whatever its life became. So each
// particle either spawns, stays (mode 1, expired), or has its life counted
// down and moves.
bool spawnsNow(const Particle& p, const Steps& steps) {
    return p.live == 0 || (steps.respawns && p.life == 1);
}

void spawnAt(Particle& p, const Steps& steps) {
    // A spawn takes no random number and does not move.
    p.x = steps.x;
    p.y = steps.y;
    p.z = steps.z;
    p.vx = 1.0f;
    p.vy = 1.0f;
    p.vz = 1.0f;
    p.live = 1;
    p.life = steps.lifetime;
}

// Spawns or moves each of the n particles of a run in index order, the
// particles that move taking three jitters each from `jitters`, x's first.
// Returns how many moved.
using MoveRun = int (*)(Particle* run, int n, const double* jitters, const Steps& steps);

int moveRunPortable(Particle* run, int n, const double* jitters, const Steps& given) {
    const Steps steps = given;  // a copy the particle stores cannot reach
    const double* r = jitters;
    for (int i = 0; i < n; ++i) {
        Particle& p = run[i];
        if (spawnsNow(p, steps)) {
            spawnAt(p, steps);
            continue;
        }
        if (steps.oneShot && p.life == 0) continue;
        if (steps.ages) p.life -= 1;
        p.x = jittered(p.x, p.vx, r[0]);
        p.y = jittered(p.y, p.vy, r[1]);
        p.z = jittered(p.z, p.vz, r[2]);
        r += 3;
    }
    return static_cast<int>(r - jitters) / 3;
}

#if defined(__x86_64__) || defined(__i386__)
// The same steps with the three axes side by side: x, y, z and the
// velocities are neighbours in a particle, so one single-precision add makes
// the three sums (rounded to single as the steps ask), one widening makes
// them doubles, and the jitter is added in double precision for all three
// at once before the results are rounded back to single; x, y and z go
// back in one store.
[[gnu::target("avx")]] int moveRunAvx(Particle* run, int n, const double* jitters,
                                      const Steps& given) {
    const Steps steps = given;  // a copy the particle stores cannot reach
    const double* r = jitters;
    const std::int32_t countDown = steps.ages ? 1 : 0;
    for (int i = 0; i < n; ++i) {
        Particle& p = run[i];
        if (spawnsNow(p, steps)) {
            spawnAt(p, steps);
            continue;
        }
        if (steps.oneShot && p.life == 0) continue;
        const __m128 position = _mm_loadu_ps(&p.x);  // x, y, z, vx
        // vx, vy, vz and a zero in place of life.
        const __m128 velocity = _mm_blend_ps(_mm_loadu_ps(&p.vx), _mm_setzero_ps(), 0b1000);
        const __m256d sum = _mm256_cvtps_pd(_mm_add_ps(position, velocity));
        const __m256d jitter = _mm256_loadu_pd(r);
        const __m128 moved = _mm256_cvtpd_ps(_mm256_add_pd(sum, jitter));
        _mm_storeu_ps(&p.x, _mm_blend_ps(moved, position, 0b1000));
        p.life -= countDown;
        r += 3;
    }
    return static_cast<int>(r - jitters) / 3;
}
#endif

#if defined(__wasm_simd128__)
// The AVX version's steps in 128-bit registers: one single-precision add
// makes a particle's three sums, and the jitter is added in double
// precision, x and y in one register. Two neighbours that both move are
// taken together, their z axes sharing a register.
// Made for each mode's rule of which particles stay, so that the test of
// each pair is the rule alone.
template <bool respawns, bool oneShot>
int moveRunWasmSimdFor(Particle* run, int n, const double* jitters, const Steps& given) {
    Steps steps = given;  // a copy the particle stores cannot reach
    steps.respawns = respawns;
    steps.oneShot = oneShot;
    const double* r = jitters;
    const std::int32_t countDown = steps.ages ? 1 : 0;
    auto moves = [&steps](const Particle& p) {
        return !spawnsNow(p, steps) && !(steps.oneShot && p.life == 0);
    };
    int i = 0;
    while (i < n) {
        Particle& p = run[i];
        if (i + 1 < n && moves(p) && moves(run[i + 1])) {
            Particle& q = run[i + 1];
            // x + vx, y + vy, z + vz of each; the fourth lanes are not used.
            const v128_t positionP = wasm_v128_load(&p.x);  // x, y, z, vx
            const v128_t positionQ = wasm_v128_load(&q.x);
            const v128_t sumP = wasm_f32x4_add(positionP, wasm_v128_load(&p.vx));
            const v128_t sumQ = wasm_f32x4_add(positionQ, wasm_v128_load(&q.vx));
            const v128_t xyP = wasm_f64x2_promote_low_f32x4(sumP);
            const v128_t xyQ = wasm_f64x2_promote_low_f32x4(sumQ);
            // Lanes 2, 6, 3, 7: an interleave of the high halves, which a
            // browser makes one instruction; lanes 3 and 7 are not used.
            const v128_t zz =
                wasm_f64x2_promote_low_f32x4(wasm_i32x4_shuffle(sumP, sumQ, 2, 6, 3, 7));
            // p takes r[0], r[1], r[2] and q r[3], r[4], r[5]: each pair is
            // loaded where it lies, which costs less than shuffling it out
            // of aligned pairs.
            const v128_t r01 = wasm_v128_load(r);
            const v128_t r34 = wasm_v128_load(r + 3);
            const v128_t r25 = wasm_v128_load64_lane(r + 5, wasm_v128_load64_zero(r + 2), 1);
            const v128_t movedP = wasm_f32x4_demote_f64x2_zero(wasm_f64x2_add(xyP, r01));
            const v128_t movedQ = wasm_f32x4_demote_f64x2_zero(wasm_f64x2_add(xyQ, r34));
            const v128_t movedZ = wasm_f32x4_demote_f64x2_zero(wasm_f64x2_add(zz, r25));
            // Each particle's x, y and z, with its vx as it was, in one
            // store: two shuffles that a browser makes one instruction each.
            const v128_t xyzP = wasm_i32x4_shuffle(movedP, movedZ, 0, 1, 4, 5);
            const v128_t xyzQ = wasm_i32x4_shuffle(movedQ, movedZ, 0, 1, 5, 5);
            wasm_v128_store(&p.x, wasm_i32x4_shuffle(xyzP, positionP, 0, 1, 2, 7));
            wasm_v128_store(&q.x, wasm_i32x4_shuffle(xyzQ, positionQ, 0, 1, 2, 7));
            p.life -= countDown;
            q.life -= countDown;
            r += 6;
            i += 2;
            continue;
        }
        ++i;
        if (spawnsNow(p, steps)) {
            spawnAt(p, steps);
            continue;
        }
        if (steps.oneShot && p.life == 0) continue;
        const v128_t sum = wasm_f32x4_add(wasm_v128_load(&p.x), wasm_v128_load(&p.vx));
        const v128_t xy = wasm_f64x2_promote_low_f32x4(sum);
        const v128_t z = wasm_f64x2_promote_low_f32x4(wasm_i32x4_shuffle(sum, sum, 2, 3, 2, 3));
        const v128_t movedXy = wasm_f32x4_demote_f64x2_zero(wasm_f64x2_add(xy, wasm_v128_load(r)));
        const v128_t movedZ =
            wasm_f32x4_demote_f64x2_zero(wasm_f64x2_add(z, wasm_v128_load64_zero(r + 2)));
        wasm_v128_store64_lane(&p.x, movedXy, 0);
        wasm_v128_store32_lane(&p.z, movedZ, 0);
        p.life -= countDown;
        r += 3;
    }
    return static_cast<int>(r - jitters) / 3;
}

int moveRunWasmSimd(Particle* run, int n, const double* jitters, const Steps& steps) {
    // A mode respawns or is one-shot, never both.
    if (steps.respawns) return moveRunWasmSimdFor<true, false>(run, n, jitters, steps);
    if (steps.oneShot) return moveRunWasmSimdFor<false, true>(run, n, jitters, steps);
    return moveRunWasmSimdFor<false, false>(run, n, jitters, steps);
}
#endif

constexpr facility::CpuVersion<MoveRun> movementVersions[] = {
#if defined(__x86_64__) || defined(__i386__)
    {"avx", facility::CpuLevel::avx, moveRunAvx},
#endif
#if defined(__wasm_simd128__)
    // A build with WebAssembly's vectors runs only where the browser has them.
    {"wasm-simd128", facility::CpuLevel::portable, moveRunWasmSimd},
#endif
    {"portable", facility::CpuLevel::portable, moveRunPortable},
};
facility::CpuChoice moveRun{movementVersions};

// The movement pass, a run at a time. A run looks at the numbers that its
// particles would take if all of them moved, as jitters, and then takes
// three for each that did: which particles move shows only on the way
// through.
void movementPass(Particle* particles, std::int32_t released, const Steps& steps) {
    // One more than a run can use: the vector step reads four at a time.
    double jitters[3 * runLength + 1];
    for (std::int32_t start = 0; start < released; start += runLength) {
        const int n = static_cast<int>(std::min<std::int32_t>(runLength, released - start));
        facility::random01PeekJitter(jitters, static_cast<std::size_t>(3 * n));
        jitters[3 * n] = 0.0;
        const int movers = moveRun.get()(particles + start, n, jitters, steps);
        facility::random01Skip(static_cast<std::size_t>(3 * movers));
    }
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
    Steps steps{static_cast<float>(emitter.x),
                static_cast<float>(emitter.y),
                static_cast<float>(emitter.z),
                lifetime,
                false,
                false,
                false};

    if (mode != oneShot) {
        // Ageing a particle touches only that particle and takes no random
        // number, so when particles move, each is aged in the movement pass:
        // the same steps for every particle as two passes would take, and
        // the same numbers.
        if (moves) {
            steps.ages = mode != noAgeing;
            steps.respawns = mode == respawn;
            movementPass(particles, released, steps);
            return;
        }
        if (mode == noAgeing) return;
        for (std::int32_t i = 0; i < released; ++i) {
            // Particles released this update have never been spawned: their
            // life goes from 0 to -1, which matches no rule below.
            Particle& p = particles[i];
            p.life -= 1;
            if (p.life == 0 && mode == respawn) {
                p.live = 0;
                p.life = lifetime;
            }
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
    if (!moves) return;
    steps.oneShot = true;
    movementPass(particles, released, steps);
}

void draw(const Emitter& emitter) {
    if (!(emitter.flags & visible)) return;
    if (emitter.released <= 0) return;
    // One call for all the released particles, in index order; outside
    // mode 0 the facility leaves out those whose life is 0.
    const Particle* particles = emitter.particles;
    facility::drawPixelsWhere(
        &particles[0].x, emitter.mode == noAgeing ? nullptr : &particles[0].life,
        static_cast<std::size_t>(emitter.released), sizeof(Particle) / sizeof(float), white);
}

const char* useMovementVersion(int index) {
    return moveRun.use(index);
}

void destroy(Emitter& emitter) {
    delete[] emitter.particles;
    emitter.particles = nullptr;
    emitter.capacity = 0;
    emitter.released = 0;
}

}  // namespace fountain
