// What the processor runs, from CPUID: through the compiler's __builtin_cpu_supports for the
// vector levels (which also asks the operating system whether it keeps the wide registers),
// directly for what PDEP and PEXT cost.
#include "image/Cpu.h"

#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#define CPU_X86_64 1
#endif

namespace cpu {

const char* LevelName(Level level) {
    switch (level) {
    case Level::Avx2:
        return "avx2";
    case Level::Avx512:
        return "avx512";
    case Level::Baseline:
        break;
    }
    return "baseline";
}

bool Runs(Level level) {
    if (level == Level::Baseline) return true;
#if defined(WAVELET_X86_LEVELS)
    // Before the first constructor has run the compiler's record of the processor may be empty.
    __builtin_cpu_init();
    // The AVX2 level is compiled for the rest of the x86-64-v3 set as well.
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                      __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
    if (level == Level::Avx2) return avx2;
    return level == Level::Avx512 && avx2 && __builtin_cpu_supports("avx512f") &&
           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
#else
    return false;
#endif
}

Level Best() {
    static const Level best = [] {
        for (int32_t l = kLevelCount - 1; l > 0; --l)
            if (Runs(Level(l))) return Level(l);
        return Level::Baseline;
    }();
    return best;
}

Processor ThisProcessor() {
    Processor processor;
#if defined(CPU_X86_64)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(0, &eax, &ebx, &ecx, &edx)) return processor;
    const unsigned highestLeaf = eax;
    // The vendor string is EBX, EDX, ECX in that order.
    char vendor[12];
    std::memcpy(vendor, &ebx, 4);
    std::memcpy(vendor + 4, &edx, 4);
    std::memcpy(vendor + 8, &ecx, 4);
    if (std::memcmp(vendor, "AuthenticAMD", 12) == 0) processor.vendor = Vendor::Amd;
    if (std::memcmp(vendor, "HygonGenuine", 12) == 0) processor.vendor = Vendor::Hygon;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        const unsigned base = (eax >> 8) & 0xf;
        processor.family = base == 0xf ? base + ((eax >> 20) & 0xff) : base;
    }
    if (highestLeaf >= 7) {
        __cpuid_count(7, 0, eax, ebx, ecx, edx);
        processor.bmi2 = (ebx >> 8) & 1;
    }
#endif
    return processor;
}

bool FastBmi2(const Processor& processor) {
    const bool microcoded = processor.vendor != Vendor::Other && processor.family < 0x19;
    return processor.bmi2 && !microcoded;
}

bool FastBmi2() {
    static const bool fast = FastBmi2(ThisProcessor());
    return fast;
}

} // namespace cpu
