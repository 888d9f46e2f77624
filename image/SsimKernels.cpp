// The rows of the structural similarity, in loops the compiler vectorises across columns: each
// column and position adds its terms in the same order at every level. Compiled once per level
// as kernels::KERNEL_LEVEL; nothing but the table has external linkage (see image/Cpu.h).
#include "image/SsimKernels.h"

#include <cstdint>

namespace kernels::KERNEL_LEVEL {
namespace {

// (K1 L)^2 and (K2 L)^2 with K1 = 0.01, K2 = 0.03 and L = 255.
constexpr double kC1 = (0.01 * 255) * (0.01 * 255);
constexpr double kC2 = (0.03 * 255) * (0.03 * 255);

// The folded weights, read once before a loop.
struct Taps {
    double t0, t1, t2, t3, t4, t5;

    explicit Taps(const double* taps)
        : t0(taps[0]), t1(taps[1]), t2(taps[2]), t3(taps[3]), t4(taps[4]), t5(taps[5]) {}

    // The weighted sum of v[0..10], each pair about the middle added before it is weighted.
    double Sum(const double (&v)[11]) const {
        return t0 * v[5] + t1 * (v[4] + v[6]) + t2 * (v[3] + v[7]) + t3 * (v[2] + v[8]) +
               t4 * (v[1] + v[9]) + t5 * (v[0] + v[10]);
    }
    // The same of the eleven values from v[0] on.
    double Sum(const double* v) const {
        return t0 * v[5] + t1 * (v[4] + v[6]) + t2 * (v[3] + v[7]) + t3 * (v[2] + v[8]) +
               t4 * (v[1] + v[9]) + t5 * (v[0] + v[10]);
    }
};

void SumAndDifference(const float* a, const float* b, int32_t width, double* __restrict p,
                      double* __restrict q) {
    for (int32_t c = 0; c < width; ++c) {
        const double x = a[c], y = b[c];
        p[c] = x + y;
        q[c] = x - y;
    }
}

void Columns(const double* __restrict p, const double* __restrict q, int64_t stride, int32_t width,
             const double* taps, double* __restrict sums) {
    const Taps t(taps);
    for (int32_t c = 0; c < width; ++c) {
        double vp[11], vq[11], pp[11], qq[11];
        for (int k = 0; k < 11; ++k) {
            vp[k] = p[k * stride + c];
            vq[k] = q[k * stride + c];
            pp[k] = vp[k] * vp[k];
            qq[k] = vq[k] * vq[k];
        }
        sums[c] = t.Sum(vp);
        sums[width + c] = t.Sum(vq);
        sums[2 * width + c] = t.Sum(pp);
        sums[3 * width + c] = t.Sum(qq);
    }
}

void Positions(const double* sums, int32_t width, const double* taps, double* __restrict ssim,
               double* __restrict cs, double* totals) {
    const Taps t(taps);
    const double* sp = sums;
    const double* sq = sp + width;
    const double* spp = sq + width;
    const double* sqq = spp + width;
    const int32_t n = width - 10;
    for (int32_t c = 0; c < n; ++c) {
        const double mp = t.Sum(sp + c), mq = t.Sum(sq + c);
        const double mp2 = mp * mp, mq2 = mq * mq;
        // The population variances of p and q.
        const double vp = t.Sum(spp + c) - mp2, vq = t.Sum(sqq + c) - mq2;
        // 2 mx my + C1 over mx^2 + my^2 + C1, and 2 sxy + C2 over sx^2 + sy^2 + C2.
        const double luminance = (mp2 - mq2) * 0.5 + kC1;
        const double luminanceBelow = (mp2 + mq2) * 0.5 + kC1;
        const double structure = (vp - vq) * 0.5 + kC2;
        const double structureBelow = (vp + vq) * 0.5 + kC2;
        ssim[c] = (luminance * structure) / (luminanceBelow * structureBelow);
        cs[c] = structure / structureBelow;
    }
    // Eight running sums, each over every eighth position, whatever the vector width.
    double s[8] = {}, k[8] = {};
    int32_t c = 0;
    for (; c + 8 <= n; c += 8)
        for (int32_t j = 0; j < 8; ++j) {
            s[j] += ssim[c + j];
            k[j] += cs[c + j];
        }
    for (int32_t j = 0; c + j < n; ++j) {
        s[j] += ssim[c + j];
        k[j] += cs[c + j];
    }
    totals[0] = ((s[0] + s[1]) + (s[2] + s[3])) + ((s[4] + s[5]) + (s[6] + s[7]));
    totals[1] = ((k[0] + k[1]) + (k[2] + k[3])) + ((k[4] + k[5]) + (k[6] + k[7]));
}

} // namespace

const SsimKernels kSsim{SumAndDifference, Columns, Positions};

} // namespace kernels::KERNEL_LEVEL
