// What this processor runs, and the limit tests and benchmarks put on it.
#include "facility/cpu_versions.h"
#include "facility/testing.h"

namespace facility {
namespace {

CpuLevel detectLevel() {
#if defined(__x86_64__) || defined(__i386__)
    // The compiler's checks include the system's: a level counts only when
    // the system saves its registers.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl"))
        return CpuLevel::avx512;
    if (__builtin_cpu_supports("avx2")) return CpuLevel::avx2;
    if (__builtin_cpu_supports("avx")) return CpuLevel::avx;
    if (__builtin_cpu_supports("sse2")) return CpuLevel::sse2;
#endif
    return CpuLevel::portable;
}

CpuLevel limit = CpuLevel::avx512;

}  // namespace

namespace detail {
int cpuChoiceRound = 0;
}  // namespace detail

CpuLevel cpuLevel() {
    static const CpuLevel level = detectLevel();
    return level;
}

CpuLevel allowedCpuLevel() {
    return cpuLevel() < limit ? cpuLevel() : limit;
}

void limitCpuLevel(CpuLevel level) {
    limit = level;
    ++detail::cpuChoiceRound;
}

}  // namespace facility
