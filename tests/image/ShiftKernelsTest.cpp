// The shift kernels at every vector level against the baseline's: every length up to beyond a
// few vectors and every 16-bit sample, at every shift and at every alignment in a row of
// samples, the samples around the range left alone.
#include "image/ShiftKernels.h"
#include "tests/KernelLevels.h"

#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

namespace {

class ShiftKernelsTest : public kerneltest::KernelLevelTest {};

TEST_P(ShiftKernelsTest, MatchTheBaseline) {
    const ShiftKernels& level = ShiftKernelsFor(GetParam());
    const ShiftKernels& baseline = ShiftKernelsFor(cpu::Level::Baseline);
    ASSERT_NE(&level, &baseline);
    using Kernel = void (*)(int16_t*, int64_t, int);
    const Kernel pairs[][2] = {{level.TowardZero, baseline.TowardZero},
                               {level.TowardMinusInfinity, baseline.TowardMinusInfinity},
                               {level.Left, baseline.Left}};
    std::mt19937 random(16);
    // Lengths around one and two vectors of every level, and every 16-bit value at once.
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 140; ++n)
        lengths.push_back(n);
    lengths.insert(lengths.end(), {255, 256, 257, 1000, 65536});
    constexpr size_t kGuard = 8;
    for (const size_t n : lengths) {
        // The row starts at any of eight samples from an aligned address.
        const size_t start = n % kGuard;
        std::vector<int16_t> samples = kerneltest::EdgySamples(n + 2 * kGuard, random);
        if (n == 65536)
            for (size_t i = 0; i < n; ++i)
                samples[start + i] = static_cast<int16_t>(int32_t(i) + INT16_MIN);
        for (int shift = 0; shift <= 16; ++shift) {
            for (size_t k = 0; k < std::size(pairs); ++k) {
                std::vector<int16_t> got = samples, expected = samples;
                pairs[k][0](got.data() + start, int64_t(n), shift);
                pairs[k][1](expected.data() + start, int64_t(n), shift);
                ASSERT_EQ(got, expected)
                    << "kernel " << k << ", length " << n << ", shift " << shift;
                for (size_t i = 0; i < got.size(); ++i)
                    if (i < start || i >= start + n) {
                        ASSERT_EQ(got[i], samples[i]) << i;
                    }
            }
        }
    }
}

KERNEL_LEVEL_TESTS(ShiftKernelsTest);

} // namespace
