// The pass kernels for AVX-512 BW with BMI2; this unit is compiled with those instructions
// allowed.
#include "codec/PassKernelsSets.h"

#if WAVELET_X86_PASSES
#include <immintrin.h>

namespace avx512_passes {
namespace {
#define WAVELET_PASS_BMI2 1
#define WAVELET_PASS_VECTOR 3
#include "codec/PassKernels.inc"
} // namespace
constinit const PassKernels kTable = Table("avx512", Avx512PassesSupported);
} // namespace avx512_passes
#endif
