// The numbers behind random01, made eight at a time: SplitMix64 in counter
// form. Number n of a seed's sequence depends on the seed's key and n alone:
// group g = n / 8 mixes the counters 4g .. 4g + 3, and number 8g + i is the
// low half of counter 4g + i for i < 4 and the high half of counter
// 4g + i - 4 for i >= 4. That order lets one 4-lane register of counters
// give eight numbers in order.
//
// Every version gives the same numbers bit for bit; which one runs is
// chosen once, from what the processor offers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "facility/cpu_versions.h"

namespace facility::detail {

inline constexpr std::uint64_t golden = 0x9e3779b97f4a7c15u;  // the counter's step
inline constexpr std::uint64_t mixA = 0xbf58476d1ce4e5b9u;
inline constexpr std::uint64_t mixB = 0x94d049bb133111ebu;
inline constexpr int groupSize = 8;

constexpr std::uint64_t mix64(std::uint64_t z) {
    z = (z ^ (z >> 30)) * mixA;
    z = (z ^ (z >> 27)) * mixB;
    return z ^ (z >> 31);
}

// Counter c of the sequence with this key.
constexpr std::uint64_t counterBits(std::uint64_t key, std::uint64_t c) {
    return mix64(key + (c + 1) * golden);
}

// What a fill writes for each number r = k / 2^32: r itself, or the jitter
// 2r - 1 that the fountain adds to a position, made in the same steps as r.
enum class Form { unit, jitter };

// Writes `groups` groups of eight numbers in `form`, from group `first` on.
using FillGroups = void (*)(double* out, std::uint64_t key, std::uint64_t first, std::size_t groups,
                            Form form);

void fillGroupsPortable(double* out, std::uint64_t key, std::uint64_t first, std::size_t groups,
                        Form form);

// Every version, the fastest this processor runs chosen at the first fill.
#if defined(__x86_64__) || defined(__i386__)
inline constexpr std::size_t fillVersionCount = 4;  // AVX-512, AVX2, SSE2, portable
#elif defined(__wasm_simd128__)
inline constexpr std::size_t fillVersionCount = 3;  // with vectors, the stepped one, portable
#elif defined(__wasm__)
inline constexpr std::size_t fillVersionCount = 2;  // the stepped one, portable
#else
inline constexpr std::size_t fillVersionCount = 1;
#endif
#if defined(__wasm__)
// WebAssembly: the counters one by one, stepped by addition; with vectors,
// the numbers made from them in pairs.
void fillGroupsWasm(double* out, std::uint64_t key, std::uint64_t first, std::size_t groups,
                    Form form);
#if defined(__wasm_simd128__)
void fillGroupsWasmSimd(double* out, std::uint64_t key, std::uint64_t first, std::size_t groups,
                        Form form);
#endif
#endif
extern CpuChoice<FillGroups, fillVersionCount> fillGroups;

}  // namespace facility::detail
