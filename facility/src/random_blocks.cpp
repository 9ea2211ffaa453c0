// The eight-at-a-time versions of the random numbers: portable C++, SSE2,
// AVX2 and AVX-512, and the choice between them.
//
// A number r = k / 2^32 is made without a conversion instruction: the 32
// bits put just below the exponent of 1.0 give the double 1 + r, and taking
// 1.0 away leaves r exactly. Under the exponent of 2.0 they give 2 + 2r, and
// taking 3.0 away leaves the jitter 2r - 1 exactly, at no extra cost.
#include "random_blocks.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace facility::detail {

void fillGroupsPortable(double* out, std::uint64_t key, std::uint64_t first, std::size_t groups,
                        Form form) {
    auto number = [form](std::uint32_t k) {
        const double r = static_cast<double>(k) * 0x1p-32;
        return form == Form::jitter ? 2.0 * r - 1.0 : r;
    };
    for (std::size_t g = 0; g < groups; ++g, out += groupSize) {
        const std::uint64_t c = (first + g) * 4;
        for (int i = 0; i < 4; ++i) {
            const std::uint64_t z = counterBits(key, c + i);
            out[i] = number(static_cast<std::uint32_t>(z));
            out[i + 4] = number(static_cast<std::uint32_t>(z >> 32));
        }
    }
}

#if defined(__x86_64__) || defined(__i386__) || defined(__wasm_simd128__)
namespace {

constexpr std::uint64_t oneBits = 0x3ff0000000000000u;  // 1.0
constexpr std::uint64_t twoBits = 0x4000000000000000u;  // 2.0

// How the vector versions make a number of each form from its 32 bits k.
// Put under an exponent, less a constant: 1 + r less 1, or 2 + 2r less 3.
// The AVX versions make the low halves another way, from the double
// 2^52 + k: less 2^52, times 2^-32, is r; less 2^52 + 2^31, times 2^-31,
// is 2r - 1. Every step is exact.
struct FormSteps {
    std::uint64_t exponent;
    double less;
    double lowLess;
    double lowTimes;
};

constexpr FormSteps stepsOf(Form form) {
    return form == Form::jitter ? FormSteps{twoBits, 3.0, 0x1p52 + 0x1p31, 0x1p-31}
                                : FormSteps{oneBits, 1.0, 0x1p52, 0x1p-32};
}

}  // namespace
#endif

#if defined(__x86_64__) || defined(__i386__)

namespace {

constexpr long long asSigned(std::uint64_t v) {
    return static_cast<long long>(v);
}

constexpr std::uint64_t two52Bits = 0x4330000000000000u;  // 2^52

// ---- SSE2: two counters a register.

[[gnu::target("sse2")]] inline __m128i timesSse2(__m128i a, std::uint64_t c) {
    // The low 64 bits of a * c from 32-bit halves: lo * lo in full, and the
    // two cross products' low halves shifted up.
    const __m128i cLo = _mm_set1_epi64x(asSigned(c & 0xffffffffu));
    const __m128i cHi = _mm_set1_epi64x(asSigned(c >> 32));
    const __m128i low = _mm_mul_epu32(a, cLo);
    const __m128i cross =
        _mm_add_epi64(_mm_mul_epu32(_mm_srli_epi64(a, 32), cLo), _mm_mul_epu32(a, cHi));
    return _mm_add_epi64(low, _mm_slli_epi64(cross, 32));
}

[[gnu::target("sse2")]] inline __m128i mixSse2(__m128i z) {
    z = timesSse2(_mm_xor_si128(z, _mm_srli_epi64(z, 30)), mixA);
    z = timesSse2(_mm_xor_si128(z, _mm_srli_epi64(z, 27)), mixB);
    return _mm_xor_si128(z, _mm_srli_epi64(z, 31));
}

[[gnu::target("sse2")]] inline void storeSse2(double* lowOut, double* highOut, __m128i z,
                                              __m128i exponent, __m128d less) {
    const __m128i low = _mm_or_si128(_mm_srli_epi64(_mm_slli_epi64(z, 32), 12), exponent);
    const __m128i high = _mm_or_si128(_mm_slli_epi64(_mm_srli_epi64(z, 32), 20), exponent);
    _mm_storeu_pd(lowOut, _mm_sub_pd(_mm_castsi128_pd(low), less));
    _mm_storeu_pd(highOut, _mm_sub_pd(_mm_castsi128_pd(high), less));
}

// ---- AVX2: four counters a register, one group.

[[gnu::target("avx2")]] inline __m256i timesAvx2(__m256i a, std::uint64_t c) {
    // Both cross products' low halves in one 32-bit multiply (a's low half
    // by c's high half, a's high half by c's low half), summed in the high
    // half. Shifts are the scarce instructions here: one is enough.
    const __m256i cLo = _mm256_set1_epi64x(asSigned(c & 0xffffffffu));
    const __m256i cSwapped = _mm256_set1_epi64x(asSigned((c << 32) | (c >> 32)));
    const __m256i cross = _mm256_mullo_epi32(a, cSwapped);
    const __m256i crossSum = _mm256_blend_epi32(
        _mm256_add_epi64(cross, _mm256_slli_epi64(cross, 32)), _mm256_setzero_si256(), 0x55);
    return _mm256_add_epi64(_mm256_mul_epu32(a, cLo), crossSum);
}

[[gnu::target("avx2")]] inline __m256i mixAvx2(__m256i z) {
    z = timesAvx2(_mm256_xor_si256(z, _mm256_srli_epi64(z, 30)), mixA);
    z = timesAvx2(_mm256_xor_si256(z, _mm256_srli_epi64(z, 27)), mixB);
    return _mm256_xor_si256(z, _mm256_srli_epi64(z, 31));
}

// The form's constants, each in every lane.
struct Avx2Steps {
    __m256i exponent;
    __m256d less, lowLess, lowTimes;
};

[[gnu::target("avx2")]] inline Avx2Steps avx2Steps(Form form) {
    const FormSteps f = stepsOf(form);
    return {_mm256_set1_epi64x(asSigned(f.exponent)), _mm256_set1_pd(f.less),
            _mm256_set1_pd(f.lowLess), _mm256_set1_pd(f.lowTimes)};
}

[[gnu::target("avx2")]] inline void storeAvx2(double* out, __m256i z, const Avx2Steps& f) {
    // The low halves as 2^52 + k; the high halves put under the exponent.
    const __m256i two52 = _mm256_set1_epi64x(asSigned(two52Bits));
    const __m256i mantissaTop = _mm256_set1_epi64x(asSigned(0x000ffffffff00000u));
    const __m256i low = _mm256_blend_epi32(z, two52, 0xaa);
    const __m256i high =
        _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi64(z, 12), mantissaTop), f.exponent);
    _mm256_storeu_pd(out,
                     _mm256_mul_pd(_mm256_sub_pd(_mm256_castsi256_pd(low), f.lowLess), f.lowTimes));
    _mm256_storeu_pd(out + 4, _mm256_sub_pd(_mm256_castsi256_pd(high), f.less));
}

}  // namespace

[[gnu::target("sse2")]] void fillGroupsSse2(double* out, std::uint64_t key, std::uint64_t first,
                                            std::size_t groups, Form form) {
    const FormSteps f = stepsOf(form);
    const __m128i exponent = _mm_set1_epi64x(asSigned(f.exponent));
    const __m128d less = _mm_set1_pd(f.less);
    const std::uint64_t s = key + (first * 4 + 1) * golden;
    __m128i a = _mm_set_epi64x(asSigned(s + golden), asSigned(s));
    __m128i b = _mm_set_epi64x(asSigned(s + 3 * golden), asSigned(s + 2 * golden));
    const __m128i step = _mm_set1_epi64x(asSigned(4 * golden));
    for (std::size_t g = 0; g < groups; ++g, out += groupSize) {
        storeSse2(out, out + 4, mixSse2(a), exponent, less);
        storeSse2(out + 2, out + 6, mixSse2(b), exponent, less);
        a = _mm_add_epi64(a, step);
        b = _mm_add_epi64(b, step);
    }
}

[[gnu::target("avx2")]] void fillGroupsAvx2(double* out, std::uint64_t key, std::uint64_t first,
                                            std::size_t groups, Form form) {
    const Avx2Steps f = avx2Steps(form);
    const std::uint64_t s = key + (first * 4 + 1) * golden;
    __m256i a = _mm256_set_epi64x(asSigned(s + 3 * golden), asSigned(s + 2 * golden),
                                  asSigned(s + golden), asSigned(s));
    const __m256i step = _mm256_set1_epi64x(asSigned(4 * golden));
    std::size_t g = 0;
    // Two groups a turn: their multiplies overlap.
    const __m256i step2 = _mm256_add_epi64(step, step);
    __m256i b = _mm256_add_epi64(a, step);
    for (; g + 2 <= groups; g += 2, out += 2 * groupSize) {
        storeAvx2(out, mixAvx2(a), f);
        storeAvx2(out + groupSize, mixAvx2(b), f);
        a = _mm256_add_epi64(a, step2);
        b = _mm256_add_epi64(b, step2);
    }
    if (g < groups) storeAvx2(out, mixAvx2(a), f);
}

namespace {

// ---- AVX-512: eight counters a register, two groups, and the 64-bit
// multiplies done in one instruction each.

// The shifts and the lane shuffle go through their zero-masking forms with
// every lane kept: the same instructions and bits, but GCC 12's plain forms
// start from an undefined register that it then reports as maybe used
// uninitialised wherever they are inlined.
constexpr __mmask8 allLanes = 0xff;

[[gnu::target("avx512f,avx512dq")]] inline __m512i mixAvx512(__m512i z) {
    z = _mm512_mullo_epi64(_mm512_xor_si512(z, _mm512_maskz_srli_epi64(allLanes, z, 30)),
                           _mm512_set1_epi64(asSigned(mixA)));
    z = _mm512_mullo_epi64(_mm512_xor_si512(z, _mm512_maskz_srli_epi64(allLanes, z, 27)),
                           _mm512_set1_epi64(asSigned(mixB)));
    return _mm512_xor_si512(z, _mm512_maskz_srli_epi64(allLanes, z, 31));
}

// The form's constants, each in every lane.
struct Avx512Steps {
    __m512i exponent;
    __m512d less, lowLess, lowTimes;
};

[[gnu::target("avx512f,avx512dq")]] inline Avx512Steps avx512Steps(Form form) {
    const FormSteps f = stepsOf(form);
    return {_mm512_set1_epi64(asSigned(f.exponent)), _mm512_set1_pd(f.less),
            _mm512_set1_pd(f.lowLess), _mm512_set1_pd(f.lowTimes)};
}

// Counters 4g .. 4g + 7 make groups g and g + 1: the low halves of the first
// four, their high halves, then the same of the other four.
[[gnu::target("avx512f,avx512dq")]] inline void storeAvx512(double* out, __m512i z,
                                                            const Avx512Steps& f) {
    const __m512i two52 = _mm512_set1_epi64(asSigned(two52Bits));
    const __m512i low = _mm512_mask_blend_epi32(0xaaaa, z, two52);
    const __m512i high = _mm512_ternarylogic_epi64(_mm512_maskz_srli_epi64(allLanes, z, 12),
                                                   _mm512_set1_epi64(asSigned(0x000ffffffff00000u)),
                                                   f.exponent, 0xea);  // (a & b) | c
    const __m512d lowD =
        _mm512_mul_pd(_mm512_sub_pd(_mm512_castsi512_pd(low), f.lowLess), f.lowTimes);
    const __m512d highD = _mm512_sub_pd(_mm512_castsi512_pd(high), f.less);
    _mm512_storeu_pd(out, _mm512_maskz_shuffle_f64x2(allLanes, lowD, highD, 0x44));
    _mm512_storeu_pd(out + groupSize, _mm512_maskz_shuffle_f64x2(allLanes, lowD, highD, 0xee));
}

}  // namespace

[[gnu::target("avx512f,avx512dq")]] void fillGroupsAvx512(double* out, std::uint64_t key,
                                                          std::uint64_t first, std::size_t groups,
                                                          Form form) {
    const Avx512Steps f = avx512Steps(form);
    const std::uint64_t s = key + (first * 4 + 1) * golden;
    const __m512i lane = _mm512_setr_epi64(0, 1, 2, 3, 4, 5, 6, 7);
    __m512i a = _mm512_add_epi64(_mm512_set1_epi64(asSigned(s)),
                                 _mm512_mullo_epi64(lane, _mm512_set1_epi64(asSigned(golden))));
    const __m512i step = _mm512_set1_epi64(asSigned(8 * golden));
    std::size_t g = 0;
    // Four groups a turn: their multiplies overlap.
    __m512i b = _mm512_add_epi64(a, step);
    const __m512i step2 = _mm512_add_epi64(step, step);
    for (; g + 4 <= groups; g += 4, out += 4 * groupSize) {
        storeAvx512(out, mixAvx512(a), f);
        storeAvx512(out + 2 * groupSize, mixAvx512(b), f);
        a = _mm512_add_epi64(a, step2);
        b = _mm512_add_epi64(b, step2);
    }
    if (g + 2 <= groups) {
        storeAvx512(out, mixAvx512(a), f);
        a = b;
        g += 2;
        out += 2 * groupSize;
    }
    if (g < groups) {
        // The last group alone: the first four counters' halves.
        double pair[2 * groupSize];
        storeAvx512(pair, mixAvx512(a), f);
        for (int i = 0; i < groupSize; ++i)
            out[i] = pair[i];
    }
}

#endif

#if defined(__wasm__)
// The counter's step and the two mixing constants, read from memory once a
// fill rather than written into the code: kept in registers across the
// loop, they make the fill faster in Chromium than constants the browser's
// compiler puts into each of its instructions.
std::uint64_t wasmMixSteps[3] = {golden, mixA, mixB};

// WebAssembly has plain 64-bit multiplies but no vector one of its own (a
// browser makes that of 32-bit ones, slower than two plain ones): the
// counters one by one, each the last plus the step rather than a multiply,
// two at a time so that their multiplies overlap.
void fillGroupsWasm(double* out, std::uint64_t key, std::uint64_t first, std::size_t groups,
                    Form form) {
    const std::uint64_t step = wasmMixSteps[0], a = wasmMixSteps[1], b = wasmMixSteps[2];
    // k times 2^-32 less 0 is r; k times 2^-31 less 1 is 2r - 1.
    const bool jitter = form == Form::jitter;
    const double times = jitter ? 0x1p-31 : 0x1p-32, less = jitter ? 1.0 : 0.0;
    auto number = [times, less](std::uint32_t k) { return static_cast<double>(k) * times - less; };
    std::uint64_t z = key + (first * 4 + 1) * golden;
    for (std::size_t g = 0; g < groups; ++g, out += groupSize) {
        for (int i = 0; i < 4; i += 2, z += 2 * step) {
            std::uint64_t x = z, y = z + step;
            // mix64 of both.
            x = (x ^ (x >> 30)) * a;
            y = (y ^ (y >> 30)) * a;
            x = (x ^ (x >> 27)) * b;
            y = (y ^ (y >> 27)) * b;
            x ^= x >> 31;
            y ^= y >> 31;
            out[i] = number(static_cast<std::uint32_t>(x));
            out[i + 1] = number(static_cast<std::uint32_t>(y));
            out[i + 4] = number(static_cast<std::uint32_t>(x >> 32));
            out[i + 5] = number(static_cast<std::uint32_t>(y >> 32));
        }
    }
}
#endif

#if defined(__wasm_simd128__)
// The stepped fill's multiplies, four counters a group, with the last
// shift and the making of the numbers in vector registers: two counters a
// register give the low halves of both, which are neighbours in the group,
// then their high halves, with the bits put under an exponent rather than
// converted one by one.
void fillGroupsWasmSimd(double* out, std::uint64_t key, std::uint64_t first, std::size_t groups,
                        Form form) {
    const std::uint64_t step = wasmMixSteps[0], a = wasmMixSteps[1], b = wasmMixSteps[2];
    std::uint64_t z = key + (first * 4 + 1) * golden;
    const FormSteps f = stepsOf(form);
    const v128_t exponent = wasm_i64x2_splat(static_cast<std::int64_t>(f.exponent));
    const v128_t less = wasm_f64x2_splat(f.less);
    const v128_t mantissaTop = wasm_i64x2_splat(0x000ffffffff00000);
    auto lowHalves = [exponent, less](v128_t v) {
        return wasm_f64x2_sub(wasm_v128_or(wasm_u64x2_shr(wasm_i64x2_shl(v, 32), 12), exponent),
                              less);
    };
    auto highHalves = [exponent, less, mantissaTop](v128_t v) {
        return wasm_f64x2_sub(
            wasm_v128_or(wasm_v128_and(wasm_u64x2_shr(v, 12), mantissaTop), exponent), less);
    };
    for (std::size_t g = 0; g < groups; ++g, out += groupSize, z += 4 * step) {
        std::uint64_t c0 = z, c1 = z + step, c2 = z + 2 * step, c3 = z + 3 * step;
        c0 = (c0 ^ (c0 >> 30)) * a;
        c1 = (c1 ^ (c1 >> 30)) * a;
        c2 = (c2 ^ (c2 >> 30)) * a;
        c3 = (c3 ^ (c3 >> 30)) * a;
        c0 = (c0 ^ (c0 >> 27)) * b;
        c1 = (c1 ^ (c1 >> 27)) * b;
        c2 = (c2 ^ (c2 >> 27)) * b;
        c3 = (c3 ^ (c3 >> 27)) * b;
        v128_t v01 = wasm_i64x2_make(static_cast<std::int64_t>(c0), static_cast<std::int64_t>(c1));
        v128_t v23 = wasm_i64x2_make(static_cast<std::int64_t>(c2), static_cast<std::int64_t>(c3));
        v01 = wasm_v128_xor(v01, wasm_u64x2_shr(v01, 31));
        v23 = wasm_v128_xor(v23, wasm_u64x2_shr(v23, 31));
        wasm_v128_store(out, lowHalves(v01));
        wasm_v128_store(out + 2, lowHalves(v23));
        wasm_v128_store(out + 4, highHalves(v01));
        wasm_v128_store(out + 6, highHalves(v23));
    }
}
#endif

namespace {
constexpr CpuVersion<FillGroups> fillVersions[fillVersionCount] = {
#if defined(__x86_64__) || defined(__i386__)
    {"avx512", CpuLevel::avx512, fillGroupsAvx512},
    {"avx2", CpuLevel::avx2, fillGroupsAvx2},
    {"sse2", CpuLevel::sse2, fillGroupsSse2},
#endif
#if defined(__wasm_simd128__)
    // A build with WebAssembly's vectors runs only where the browser has them.
    {"wasm-simd128", CpuLevel::portable, fillGroupsWasmSimd},
#endif
#if defined(__wasm__)
    {"wasm", CpuLevel::portable, fillGroupsWasm},
#endif
    {"portable", CpuLevel::portable, fillGroupsPortable},
};
}  // namespace

CpuChoice<FillGroups, fillVersionCount> fillGroups{fillVersions};

}  // namespace facility::detail
