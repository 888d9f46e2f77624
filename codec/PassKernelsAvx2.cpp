// The pass kernels for AVX2 with BMI2; this unit is compiled with those instructions allowed.
#include "codec/PassKernelsSets.h"

#if WAVELET_X86_PASSES
#include <immintrin.h>

namespace avx2_passes {
namespace {
#define WAVELET_PASS_BMI2 1
#define WAVELET_PASS_VECTOR 2
#include "codec/PassKernels.inc"
} // namespace
constinit const PassKernels kTable = Table("avx2", Avx2PassesSupported);
} // namespace avx2_passes
#endif
