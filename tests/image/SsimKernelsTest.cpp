// The structural similarity's rows at every vector level against the baseline's, bit for bit:
// every width from the smallest window to beyond a few vectors and around the ends of strips,
// rows of bytes, of any 16-bit value and of the fractions the down-scaled levels of MS-SSIM
// hold, and equal planes; rows of whole numbers fed as 16-bit samples as the same floats.
#include "image/SsimKernels.h"
#include "tests/KernelLevels.h"

#include <bit>
#include <cstdint>
#include <random>
#include <type_traits>
#include <vector>

namespace {

class SsimKernelsTest : public kerneltest::KernelLevelTest {};

enum class Samples { Bytes, Int16, Quarters, Equal };

template <class T> std::vector<uint64_t> Bits(const std::vector<T>& values) {
    std::vector<uint64_t> bits;
    for (const T v : values)
        bits.push_back(std::bit_cast<std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t>>(v));
    return bits;
}

// What one level's kernels make of eleven rows of a and b, the first of them at slot `top`:
// the ring of their sums and differences, and the positions with their totals.
struct Rows {
    std::vector<float> Ring;
    std::vector<double> Ssim, Cs, Totals;

    // Rows of floats, or of 16-bit samples through the kernel that takes them.
    template <class Sample>
    Rows(const SsimKernels& kernels, const std::vector<Sample>& a, const std::vector<Sample>& b,
         int32_t width, int32_t top)
        : Ring(size_t((width + kSsimBlock - 1) / kSsimBlock * kSsimBlockFloats)),
          Ssim(size_t(width - 10)), Cs(size_t(width - 10)), Totals(2) {
        const auto sumAndDifference = [&] {
            if constexpr (std::is_same_v<Sample, float>)
                return kernels.SumAndDifference;
            else
                return kernels.SumAndDifferenceOfInt16;
        }();
        for (int32_t k = 0; k < 11; ++k)
            sumAndDifference(a.data() + k * width, b.data() + k * width, width, (top + k) % 11,
                             Ring.data());
        std::vector<double> scratch(kSsimScratch);
        kernels.Positions(Ring.data(), top, width, SsimWindowTaps().data(), scratch.data(),
                          Ssim.data(), Cs.data(), Totals.data());
    }
};

TEST_P(SsimKernelsTest, RowsMatchTheBaseline) {
    const SsimKernels& level = SsimKernelsFor(GetParam());
    const SsimKernels& baseline = SsimKernelsFor(cpu::Level::Baseline);
    ASSERT_NE(&level, &baseline);
    std::mt19937 random(1511);
    std::uniform_int_distribution<int32_t> bytes(0, 255), int16(INT16_MIN, INT16_MAX);
    std::uniform_int_distribution<int32_t> quarters(-(1 << 16), 1 << 16);
    std::vector<int32_t> widths;
    for (int32_t w = 11; w <= 140; ++w)
        widths.push_back(w);
    // Around the ends of the strips the positions are worked through in.
    for (const int32_t strips : {1, 2})
        for (const int32_t past : {-1, 0, 1, 10, 11, 16, 17})
            widths.push_back(strips * kSsimStrip + past);
    widths.push_back(1031);
    for (const Samples kind : {Samples::Bytes, Samples::Int16, Samples::Quarters, Samples::Equal})
        for (const int32_t width : widths) {
            const size_t n = size_t(11 * width);
            std::vector<float> a(n), b(n);
            for (size_t i = 0; i < n; ++i) {
                switch (kind) {
                case Samples::Bytes:
                case Samples::Equal:
                    a[i] = float(bytes(random));
                    b[i] = kind == Samples::Equal ? a[i] : float(bytes(random));
                    break;
                case Samples::Int16:
                    a[i] = float(int16(random));
                    b[i] = float(int16(random));
                    break;
                case Samples::Quarters:
                    a[i] = float(quarters(random)) / 256;
                    b[i] = float(quarters(random)) / 256;
                    break;
                }
            }
            // The window's first row at any slot.
            const int32_t top = width % 11;
            const Rows got(level, a, b, width, top), expected(baseline, a, b, width, top);
            const auto context = testing::Message()
                                 << "samples " << int(kind) << ", width " << width;
            ASSERT_EQ(Bits(got.Ring), Bits(expected.Ring)) << context;
            ASSERT_EQ(Bits(got.Ssim), Bits(expected.Ssim)) << context;
            ASSERT_EQ(Bits(got.Cs), Bits(expected.Cs)) << context;
            ASSERT_EQ(Bits(got.Totals), Bits(expected.Totals)) << context;
            // Whole numbers of 16 bits through the kernel that takes them, as the same floats.
            if (kind == Samples::Quarters) continue;
            const std::vector<int16_t> a16(a.begin(), a.end()), b16(b.begin(), b.end());
            for (const SsimKernels* kernels : {&level, &baseline}) {
                const Rows whole(*kernels, a16, b16, width, top);
                ASSERT_EQ(Bits(whole.Ring), Bits(expected.Ring)) << context;
                ASSERT_EQ(Bits(whole.Ssim), Bits(expected.Ssim)) << context;
                ASSERT_EQ(Bits(whole.Totals), Bits(expected.Totals)) << context;
            }
        }
}

KERNEL_LEVEL_TESTS(SsimKernelsTest);

} // namespace
