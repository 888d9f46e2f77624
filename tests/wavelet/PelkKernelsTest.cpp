// The codec filter's kernels at every vector level against the baseline's: lines of every
// length up to beyond a few vectors as rows and as strided columns, and regions of columns
// narrower and wider than a block and a vector, all with any 16-bit samples; the samples
// between and around the ones transformed are left alone.
#include "wavelet/PelkKernels.h"
#include "tests/KernelLevels.h"
#include "wavelet/Wavelet.h"

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace {

class PelkKernelsTest : public kerneltest::KernelLevelTest {};

// Of `size` samples, those of the line of `length` samples every `step` from the first: true
// where a line kernel may write.
std::vector<bool> LineMask(size_t size, size_t length, size_t step) {
    std::vector<bool> mask(size);
    for (size_t i = 0; i < length; ++i)
        mask[i * step] = true;
    return mask;
}

// Runs a line kernel on a copy of `samples` with scratch bands of its own; the line starts at
// samples[0].
std::vector<int16_t> RunLine(decltype(PelkKernels::ForwardLine) kernel,
                             std::vector<int16_t> samples, int32_t length, ptrdiff_t step) {
    const int32_t nH = length / 2, nL = length - nH;
    std::vector<int16_t> low(size_t(nL) + 6), high(size_t(nH) + 6);
    kernel(samples.data(), step, nL, nH, low.data() + 3, high.data() + 3);
    return samples;
}

TEST_P(PelkKernelsTest, LinesMatchTheBaseline) {
    const PelkKernels& level = PelkKernelsFor(GetParam());
    const PelkKernels& baseline = PelkKernelsFor(cpu::Level::Baseline);
    ASSERT_NE(&level, &baseline);
    std::mt19937 random(7);
    for (int32_t length = 1; length <= 200; ++length) {
        for (const ptrdiff_t step : {1, 3}) {
            const size_t size = size_t(length - 1) * size_t(step) + 1 + 8;
            const auto samples = kerneltest::EdgySamples(size, random);
            const auto mask = LineMask(size, size_t(length), size_t(step));
            for (const bool forward : {true, false}) {
                const auto got =
                    RunLine(forward ? level.ForwardLine : level.InverseLine, samples, length, step);
                const auto expected = RunLine(forward ? baseline.ForwardLine : baseline.InverseLine,
                                              samples, length, step);
                ASSERT_EQ(got, expected) << (forward ? "forward" : "inverse") << ", length "
                                         << length << ", step " << step;
                for (size_t i = 0; i < size; ++i)
                    if (!mask[i]) {
                        ASSERT_EQ(got[i], samples[i]) << "sample " << i;
                    }
            }
        }
    }
}

TEST_P(PelkKernelsTest, ColumnsMatchTheBaseline) {
    const PelkKernels& level = PelkKernelsFor(GetParam());
    const PelkKernels& baseline = PelkKernelsFor(cpu::Level::Baseline);
    std::mt19937 random(8);
    for (const int32_t cw : {1, 2, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100}) {
        for (const int32_t ch : {2, 3, 4, 5, 8, 33, 64, 65}) {
            // Five columns right of the region stay as they are.
            const ptrdiff_t pitch = cw + 5;
            const auto samples = kerneltest::EdgySamples(size_t(pitch) * size_t(ch), random);
            std::vector<int16_t> block(size_t(cWavelet::kColumnBlock) * size_t(ch));
            for (const bool forward : {true, false}) {
                auto got = samples, expected = samples;
                level.Columns(got.data(), pitch, cw, ch, forward, block.data());
                baseline.Columns(expected.data(), pitch, cw, ch, forward, block.data());
                ASSERT_EQ(got, expected)
                    << (forward ? "forward" : "inverse") << ", " << cw << " x " << ch;
                for (size_t i = 0; i < got.size(); ++i)
                    if (i % size_t(pitch) >= size_t(cw)) {
                        ASSERT_EQ(got[i], samples[i]) << i;
                    }
            }
        }
    }
}

KERNEL_LEVEL_TESTS(PelkKernelsTest);

} // namespace
