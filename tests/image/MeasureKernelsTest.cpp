// The squared error of rows at every vector level and at the baseline: the sum of the squared
// differences written out in 64 bits, for every length up to beyond a few vectors, rows starting
// anywhere in a vector, samples anywhere in 16 bits and the differences of the extremes.
#include "image/MeasureKernels.h"
#include "tests/KernelLevels.h"

#include <cstdint>
#include <random>
#include <vector>

namespace {

class MeasureKernelsTest : public kerneltest::KernelLevelTest {};

int64_t Expected(const int16_t* a, const int16_t* b, int32_t count) {
    int64_t sum = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int64_t d = int64_t(a[i]) - b[i];
        sum += d * d;
    }
    return sum;
}

TEST_P(MeasureKernelsTest, SquaredDifferenceIsTheSumWrittenOut) {
    const MeasureKernels& level = MeasureKernelsFor(GetParam());
    const MeasureKernels& baseline = MeasureKernelsFor(cpu::Level::Baseline);
    ASSERT_NE(&level, &baseline);
    std::mt19937 random(2);
    std::vector<int32_t> lengths;
    for (int32_t n = 0; n <= 140; ++n)
        lengths.push_back(n);
    lengths.insert(lengths.end(), {255, 256, 257, 4099});
    for (const int32_t n : lengths) {
        const size_t start = size_t(n) % 16;
        std::vector<int16_t> a = kerneltest::EdgySamples(start + size_t(n), random);
        std::vector<int16_t> b = kerneltest::EdgySamples(start + size_t(n), random);
        const int64_t expected = Expected(a.data() + start, b.data() + start, n);
        // Every difference as large as 16 bits allow.
        std::vector<int16_t> low(a.size(), INT16_MIN), high(a.size(), INT16_MAX);
        for (const MeasureKernels* kernels : {&level, &baseline}) {
            EXPECT_EQ(kernels->SquaredDifference(a.data() + start, b.data() + start, n), expected)
                << "length " << n;
            EXPECT_EQ(kernels->SquaredDifference(low.data() + start, high.data() + start, n),
                      int64_t(n) * 65535 * 65535)
                << "length " << n;
            EXPECT_EQ(kernels->SquaredDifference(high.data() + start, low.data() + start, n),
                      int64_t(n) * 65535 * 65535)
                << "length " << n;
        }
    }
}

KERNEL_LEVEL_TESTS(MeasureKernelsTest);

} // namespace
