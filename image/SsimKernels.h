// The rows of the structural similarity (Ssim.h), compiled once per instruction-set level from
// SsimKernels.cpp (see image/Cpu.h).
//
// The measure needs of each position only mx my, mx^2 + my^2, the covariance sxy and the sum
// of the variances sx^2 + sy^2. With p = x + y and q = x - y these are (mp^2 - mq^2) / 4,
// (mp^2 + mq^2) / 2, (sp^2 - sq^2) / 4 and (sp^2 + sq^2) / 2: the window weighs four rows of
// values, p, q, p^2 and q^2, instead of five (x, y, x^2, y^2 and xy).
#pragma once

#include "image/Cpu.h"

#include <array>
#include <cstdint>

// The window's 1-D weights folded about its middle: [0] the middle one, [d] those d samples
// away on either side. The 2-D window is their outer product.
using SsimTaps = std::array<double, 6>;

// The last eleven rows of p and q, kept in blocks of kSsimBlock columns so that the window
// reads one stream: block j holds, for its columns, the eleven slots of p and then the eleven
// of q, kSsimBlock floats each (kSsimBlockFloats in all). The slots of a row are taken in turn,
// so the window's rows, the oldest first, are slots top, top + 1, ... (modulo 11). The samples
// are whole numbers of 16 bits or their means over up to four halvings (multiples of 1/256, at
// most 2^15 in size), so p and q are exact as floats; all that follows is worked out in double.
inline constexpr int32_t kSsimBlock = 16;
inline constexpr int32_t kSsimBlockFloats = 22 * kSsimBlock;

// Columns worked through at a time, so that their sums stay in the first-level cache, and the
// doubles of the scratch that holds them.
inline constexpr int32_t kSsimStrip = 256;
inline constexpr int32_t kSsimScratch = 4 * (kSsimStrip + kSsimBlock);

struct SsimKernels {
    // The sums p = a + b and differences q = a - b of two rows of `width` samples into slot
    // `slot` of the blocks from `ring` on.
    void (*SumAndDifference)(const float* a, const float* b, int32_t width, int32_t slot,
                             float* ring);
    // The same of rows of 16-bit samples.
    void (*SumAndDifferenceOfInt16)(const int16_t* a, const int16_t* b, int32_t width, int32_t slot,
                                    float* ring);
    // From the ring of a plane `width` (>= 11) wide whose oldest row is at slot `top`: the
    // width - 10 positions where the window lies inside, the SSIM of each into ssim, its
    // contrast-structure into cs, and the sums of both rows into totals[0] and totals[1],
    // added in an order that does not depend on the level. Works in `scratch`
    // (kSsimScratch doubles).
    void (*Positions)(const float* ring, int32_t top, int32_t width, const double* taps,
                      double* scratch, double* ssim, double* cs, double* totals);
};

namespace kernels::baseline {
extern const SsimKernels kSsim;
}
namespace kernels::avx2 {
extern const SsimKernels kSsim;
}
namespace kernels::avx512 {
extern const SsimKernels kSsim;
}

// The kernels of the highest level at or below `level` that runs.
const SsimKernels& SsimKernelsFor(cpu::Level level);
// The Gaussian window of Ssim.h, sigma 1.5, normalised so that the 2-D window sums to 1.
const SsimTaps& SsimWindowTaps();
