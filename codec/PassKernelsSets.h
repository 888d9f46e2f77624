// The pass kernel tables compiled for particular instruction sets, each in a unit of its own
// built with that set's compiler flags. AllPassKernels lists them from the slowest.
#pragma once

#include "codec/PassKernels.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define WAVELET_X86_PASSES 1
// Whether the processor runs each table; compiled for the baseline, since they run on any.
bool Avx2PassesSupported();
bool Avx512PassesSupported();
namespace avx2_passes {
// AVX2 with BMI2's PEXT and PDEP.
extern const PassKernels kTable;
} // namespace avx2_passes
namespace avx512_passes {
// AVX-512 BW with BMI2's PEXT and PDEP.
extern const PassKernels kTable;
} // namespace avx512_passes
#else
#define WAVELET_X86_PASSES 0
#endif
