// Choosing between versions of one function written for different
// instruction sets. Every version of a function gives the same results bit
// for bit as its portable one; they differ only in speed. The fastest
// version this processor runs is chosen at the first call and kept.
//
// A function with versions lists them fastest first, the portable one
// last, and calls through a CpuChoice:
//
//   constexpr CpuVersion<Fill> fillVersions[] = {
//       {"avx512", CpuLevel::avx512, fillAvx512},
//       {"avx2", CpuLevel::avx2, fillAvx2},
//       {"portable", CpuLevel::portable, fillPortable}};
//   CpuChoice<Fill, 3> fill{fillVersions};
//   ...
//   fill.get()(out, ...);
//
// A version built for an instruction set is compiled for it alone, with a
// target attribute on its function; the rest of the program is built for
// the base instruction set, so it runs on any processor.
#pragma once

#include <cstddef>

namespace facility {

// The instruction sets a version may need, each with all the ones before:
// sse2 is x86-64's base, avx2 brings 256-bit integer lanes and avx512
// 512-bit lanes with 64-bit multiplies (AVX-512 F, DQ, BW and VL).
enum class CpuLevel : int { portable, sse2, avx, avx2, avx512 };

// The highest level this processor and its system run: read once.
CpuLevel cpuLevel();

// The level versions are chosen up to: the smaller of cpuLevel() and the
// limit that tests and benchmarks may set (limitCpuLevel, facility/testing.h)
// to run the slower versions on a fast machine.
CpuLevel allowedCpuLevel();

namespace detail {
// Counts the calls of limitCpuLevel, so that each choice sees when it is due
// to be made again.
extern int cpuChoiceRound;
}  // namespace detail

template <typename Fn>
struct CpuVersion {
    const char* name;
    CpuLevel needs;
    Fn fn;
};

template <typename Fn, std::size_t N>
class CpuChoice {
  public:
    constexpr explicit CpuChoice(const CpuVersion<Fn> (&versions)[N]) : versions_(versions) {}

    // The chosen version.
    Fn get() {
        if (round_ != detail::cpuChoiceRound) [[unlikely]]
            choose(allowedCpuLevel());
        return fn_;
    }

    // Version `index` of those this processor runs (0 the fastest), or null
    // past the last of them.
    const CpuVersion<Fn>* runnable(int index) const {
        const CpuLevel level = cpuLevel();
        for (std::size_t i = 0; i < N; ++i) {
            if (versions_[i].needs <= level && index-- == 0) return &versions_[i];
        }
        return nullptr;
    }

    // Makes runnable(index) the chosen version and returns its name, or
    // null when there is none such, for tests that run each in turn.
    const char* use(int index) {
        const CpuVersion<Fn>* v = runnable(index);
        if (v == nullptr) return nullptr;
        fn_ = v->fn;
        round_ = detail::cpuChoiceRound;
        return v->name;
    }

    // The name of the chosen version.
    const char* name() {
        const Fn fn = get();
        for (std::size_t i = 0; i < N; ++i) {
            if (versions_[i].fn == fn) return versions_[i].name;
        }
        return nullptr;
    }

  private:
    void choose(CpuLevel level) {
        for (std::size_t i = 0; i < N; ++i) {
            if (versions_[i].needs <= level) {
                fn_ = versions_[i].fn;
                break;
            }
        }
        round_ = detail::cpuChoiceRound;
    }

    const CpuVersion<Fn> (&versions_)[N];
    Fn fn_ = nullptr;
    int round_ = -1;
};

}  // namespace facility
