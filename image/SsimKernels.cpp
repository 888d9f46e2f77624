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

// The columns of a strip whose sums the next strip's first positions still need.
constexpr int32_t kLead = kSsimBlock;
// The doubles of one of the four sums in the scratch.
constexpr int32_t kLine = kSsimStrip + kLead;

// The sums along the row that Measures works out in one loop: with AVX-512's 32 vector
// registers all four, which lets the loop keep the columns it has read for the next positions;
// with 16 one, so that the loop does not run out of registers.
#if defined(__AVX512F__)
constexpr int32_t kTogether = 4;
#else
constexpr int32_t kTogether = 1;
#endif

// The folded weights, read once before a loop.
struct Taps {
    double t0, t1, t2, t3, t4, t5;

    explicit Taps(const double* taps)
        : t0(taps[0]), t1(taps[1]), t2(taps[2]), t3(taps[3]), t4(taps[4]), t5(taps[5]) {}

    // The weighted sum of the eleven values from v[0] on, each pair about the middle added
    // before it is weighted.
    double Sum(const double* v) const {
        return t0 * v[5] + t1 * (v[4] + v[6]) + t2 * (v[3] + v[7]) + t3 * (v[2] + v[8]) +
               t4 * (v[1] + v[9]) + t5 * (v[0] + v[10]);
    }
};

// Of float or 16-bit samples: either way the sum and the difference are exact in float.
template <class Sample>
void SumAndDifference(const Sample* a, const Sample* b, int32_t width, int32_t slot,
                      float* __restrict ring) {
    float* block = ring + slot * kSsimBlock;
    int32_t c = 0;
    for (; c + kSsimBlock <= width; c += kSsimBlock, block += kSsimBlockFloats)
        for (int32_t i = 0; i < kSsimBlock; ++i) {
            const float x = a[c + i], y = b[c + i];
            block[i] = x + y;
            block[11 * kSsimBlock + i] = x - y;
        }
    for (int32_t i = 0; c + i < width; ++i) {
        const float x = a[c + i], y = b[c + i];
        block[i] = x + y;
        block[11 * kSsimBlock + i] = x - y;
    }
}

// The window's means of v and of v^2 down the columns of `blocks` blocks: v the eleven slots of
// each block from `rows` on (p's or q's), the means into mean[0 ..] and square[0 ..]. p and q
// each in a loop of its own, so that their rows stay in registers.
void Columns(const float* __restrict rows, int32_t blocks, const int32_t (&slots)[11],
             const Taps& t, double* __restrict mean, double* __restrict square) {
    for (int32_t j = 0; j < blocks; ++j) {
        const float* block = rows + j * kSsimBlockFloats;
        double* m = mean + j * kSsimBlock;
        double* s = square + j * kSsimBlock;
        for (int32_t i = 0; i < kSsimBlock; ++i) {
            double v[11], vv[11];
            for (int k = 0; k < 11; ++k) {
                v[k] = block[slots[k] + i];
                vv[k] = v[k] * v[k];
            }
            m[i] = t.Sum(v);
            s[i] = t.Sum(vv);
        }
    }
}

// `count` (at most kLine) positions, the first of them on the column sums from sums[0] on.
void Measures(const double* __restrict sums, int32_t count, const Taps& t, double* __restrict ssim,
              double* __restrict cs) {
    // The means of p, q, p^2 and q^2 along the row, kTogether of them in a loop.
    double means[4][kLine];
    for (int32_t k = 0; k < 4; k += kTogether)
        for (int32_t c = 0; c < count; ++c)
            for (int32_t j = k; j < k + kTogether; ++j)
                means[j][c] = t.Sum(sums + j * kLine + c);
    for (int32_t c = 0; c < count; ++c) {
        const double mp = means[0][c], mq = means[1][c];
        const double mp2 = mp * mp, mq2 = mq * mq;
        // The population variances of p and q.
        const double vp = means[2][c] - mp2, vq = means[3][c] - mq2;
        // 2 mx my + C1 over mx^2 + my^2 + C1, and 2 sxy + C2 over sx^2 + sy^2 + C2.
        const double luminance = (mp2 - mq2) * 0.5 + kC1;
        const double luminanceBelow = (mp2 + mq2) * 0.5 + kC1;
        const double structure = (vp - vq) * 0.5 + kC2;
        const double structureBelow = (vp + vq) * 0.5 + kC2;
        // One division for both.
        const double inverse = 1.0 / (luminanceBelow * structureBelow);
        ssim[c] = (luminance * structure) * inverse;
        cs[c] = (structure * luminanceBelow) * inverse;
    }
}

// The sum of `n` values as 32 running sums, each over every 32nd value, whatever the vector
// width: several vectors of sums, so that the additions do not wait on one another.
double Total(const double* v, int32_t n) {
    constexpr int32_t kSums = 32;
    double s[kSums] = {};
    int32_t c = 0;
    for (; c + kSums <= n; c += kSums)
        for (int32_t j = 0; j < kSums; ++j)
            s[j] += v[c + j];
    for (int32_t j = 0; c + j < n; ++j)
        s[j] += v[c + j];
    for (int32_t width = kSums / 2; width > 0; width /= 2)
        for (int32_t j = 0; j < width; ++j)
            s[j] += s[j + width];
    return s[0];
}

void Positions(const float* ring, int32_t top, int32_t width, const double* taps,
               double* __restrict scratch, double* __restrict ssim, double* __restrict cs,
               double* totals) {
    const Taps t(taps);
    int32_t slots[11];
    for (int32_t k = 0; k < 11; ++k)
        slots[k] = (top + k) % 11 * kSsimBlock;
    const int32_t n = width - 10;
    // Strip by strip: the column sums of the strip after those of the last kLead columns of
    // the strip before, then the positions whose window ends in the strip.
    for (int32_t start = 0; start < width; start += kSsimStrip) {
        const int32_t end = start + kSsimStrip < width ? start + kSsimStrip : width;
        const float* block = ring + start / kSsimBlock * kSsimBlockFloats;
        const int32_t blocks = (end - start + kSsimBlock - 1) / kSsimBlock;
        double* sums = scratch + kLead;
        Columns(block, blocks, slots, t, sums, sums + 2 * kLine);
        Columns(block + 11 * kSsimBlock, blocks, slots, t, sums + kLine, sums + 3 * kLine);
        const int32_t first = start == 0 ? 0 : start - kLead;
        const int32_t last = end == width ? n : end - kLead;
        const int32_t from = first - (start - kLead);
        Measures(scratch + from, last - first, t, ssim + first, cs + first);
        for (int32_t k = 0; k < 4; ++k)
            for (int32_t i = 0; i < kLead; ++i)
                scratch[k * kLine + i] = scratch[k * kLine + kSsimStrip + i];
    }
    totals[0] = Total(ssim, n);
    totals[1] = Total(cs, n);
}

} // namespace

const SsimKernels kSsim{SumAndDifference<float>, SumAndDifference<int16_t>, Positions};

} // namespace kernels::KERNEL_LEVEL
