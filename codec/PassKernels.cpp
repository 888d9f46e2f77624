// The portable pass kernels, and the choice of the table for this processor.
#include "codec/PassKernels.h"

#include "codec/PassKernelsSets.h"

namespace portable_passes {
namespace {
#define WAVELET_PASS_BMI2 0
#define WAVELET_PASS_VECTOR 0
#include "codec/PassKernels.inc"
bool Always() {
    return true;
}
} // namespace
constinit const PassKernels kTable = Table("portable", Always);
} // namespace portable_passes

#if WAVELET_X86_PASSES
#include <cpuid.h>

namespace {

// PEXT and PDEP take one cycle, except on AMD processors before family 19h, which run them
// in microcode at tens to hundreds of cycles: walking the bits is faster there.
bool FastBmi2() {
    if (!__builtin_cpu_supports("bmi2")) return false;
    if (!__builtin_cpu_is("amd")) return true;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
    const unsigned family = ((eax >> 8) & 0xF) + ((eax >> 8 & 0xF) == 0xF ? (eax >> 20) & 0xFF : 0);
    return family >= 0x19;
}

} // namespace

bool Avx2PassesSupported() {
    return __builtin_cpu_supports("avx2") && FastBmi2();
}

bool Avx512PassesSupported() {
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && FastBmi2();
}
#endif

const std::vector<const PassKernels*>& AllPassKernels() {
    static const std::vector<const PassKernels*> all = {
        &portable_passes::kTable,
#if WAVELET_X86_PASSES
        &avx2_passes::kTable,
        &avx512_passes::kTable,
#endif
    };
    return all;
}

const PassKernels& ChosenPassKernels() {
    static const PassKernels* const chosen = [] {
        const PassKernels* best = AllPassKernels().front();
        for (const PassKernels* kernels : AllPassKernels())
            if (kernels->Supported()) best = kernels;
        return best;
    }();
    return *chosen;
}
