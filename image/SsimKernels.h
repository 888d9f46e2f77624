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

struct SsimKernels {
    // The sums p = a + b and differences q = a - b of two rows of `width` samples.
    void (*SumAndDifference)(const float* a, const float* b, int32_t width, double* p, double* q);
    // Eleven rows of p and of q, `stride` values apart, of `width` values weighted down each
    // column: the means of p, q, p * p and q * q into sums[k * width + c], k = 0 .. 3.
    void (*Columns)(const double* p, const double* q, int64_t stride, int32_t width,
                    const double* taps, double* sums);
    // From a row of Columns' sums (`width` >= 11 columns), the width - 10 positions where the
    // window lies inside: the SSIM of each into ssim, its contrast-structure into cs, and the
    // sums of both rows into totals[0] and totals[1], added in an order that does not depend
    // on the level.
    void (*Positions)(const double* sums, int32_t width, const double* taps, double* ssim,
                      double* cs, double* totals);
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
