// The colour rows at every vector level against the baseline's: every width up to beyond two
// blocks of the rows' work with any 16-bit samples, at every alignment, the samples around the
// rows left alone; and the chroma where the 80-bit rule decides green.
#include "image/ColourKernels.h"
#include "tests/KernelLevels.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

class ColourKernelsTest : public kerneltest::KernelLevelTest {};

// Three planes of a row, each with guard samples before and after it.
struct Planes {
    static constexpr size_t kGuard = 8;
    std::vector<int16_t> plane[3];
    size_t length[3];
    size_t start;

    Planes(const size_t (&lengths)[3], size_t at, std::mt19937& random) : start(at) {
        for (size_t p = 0; p < 3; ++p) {
            length[p] = lengths[p];
            plane[p] = kerneltest::EdgySamples(lengths[p] + 2 * kGuard, random);
        }
    }
    int16_t* Row(size_t p) { return plane[p].data() + start; }
    bool operator==(const Planes& other) const {
        for (size_t p = 0; p < 3; ++p)
            if (plane[p] != other.plane[p]) return false;
        return true;
    }
    // Whether every guard sample is as in `before`.
    bool GuardsAsIn(const Planes& before) const {
        for (size_t p = 0; p < 3; ++p)
            for (size_t i = 0; i < plane[p].size(); ++i)
                if ((i < start || i >= start + length[p]) && plane[p][i] != before.plane[p][i])
                    return false;
        return true;
    }
};

TEST_P(ColourKernelsTest, RowsMatchTheBaseline) {
    const ColourKernels& level = ColourKernelsFor(GetParam());
    const ColourKernels& baseline = ColourKernelsFor(cpu::Level::Baseline);
    ASSERT_NE(&level, &baseline);
    std::mt19937 random(422);
    for (int32_t width = 1; width <= 600; ++width) {
        const auto w = size_t(width), half = (w + 1) / 2;
        const size_t start = w % Planes::kGuard;

        const Planes rgb({w, w, w}, start, random), yuvOut({w, half, half}, start, random);
        Planes got = yuvOut, expected = yuvOut, in = rgb;
        level.ForwardRow(in.Row(0), in.Row(1), in.Row(2), width, got.Row(0), got.Row(1),
                         got.Row(2));
        baseline.ForwardRow(in.Row(0), in.Row(1), in.Row(2), width, expected.Row(0),
                            expected.Row(1), expected.Row(2));
        ASSERT_TRUE(got == expected) << "forward, width " << width;
        ASSERT_TRUE(got.GuardsAsIn(yuvOut)) << "forward, width " << width;
        ASSERT_TRUE(in == rgb) << "forward, width " << width;

        const Planes yuv({w, half, half}, start, random);
        const Planes rgbOut({w, w, w}, start, random);
        Planes gotRgb = rgbOut, expectedRgb = rgbOut, inYuv = yuv;
        level.InverseRow(inYuv.Row(0), inYuv.Row(1), inYuv.Row(2), width, gotRgb.Row(0),
                         gotRgb.Row(1), gotRgb.Row(2));
        baseline.InverseRow(inYuv.Row(0), inYuv.Row(1), inYuv.Row(2), width, expectedRgb.Row(0),
                            expectedRgb.Row(1), expectedRgb.Row(2));
        ASSERT_TRUE(gotRgb == expectedRgb) << "inverse, width " << width;
        ASSERT_TRUE(gotRgb.GuardsAsIn(rgbOut)) << "inverse, width " << width;
        ASSERT_TRUE(inYuv == yuv) << "inverse, width " << width;
    }
}

// Green where the 80-bit rule decides it: every chroma whose terms 0.3455 U + 0.7169 V sum to an
// integer q, with 295 U + 206 V near 0 and |V| > 4095, under every Y from q - 2 to q + 257 (as
// RenderTest checks the render against the rule there).
TEST_P(ColourKernelsTest, GreenOfTheExtendedRuleMatchesTheBaseline) {
    const ColourKernels& level = ColourKernelsFor(GetParam());
    const ColourKernels& baseline = ColourKernelsFor(cpu::Level::Baseline);
    int32_t inverse = 1; // of 7169 modulo 10000
    while (7169 * inverse % 10000 != 1)
        ++inverse;
    constexpr int32_t kWidth = 262;
    std::vector<int16_t> y(kWidth), u(kWidth / 2), v(kWidth / 2);
    std::vector<int16_t> got(3 * kWidth), expected(3 * kWidth);
    int32_t rows = 0;
    for (int32_t cu = INT16_MIN; cu <= INT16_MAX; ++cu) {
        const auto first = static_cast<int32_t>(((-3455LL * cu * inverse) % 10000 + 10000) % 10000);
        for (int32_t cv = first - 40000; cv <= INT16_MAX; cv += 10000) {
            const int32_t side = 295 * cu + 206 * cv;
            if (cv < INT16_MIN || side <= -32767 || side >= 32767 || (cv >= -4095 && cv <= 4095))
                continue;
            const int32_t q = (3455 * cu + 7169 * cv) / 10000;
            for (int32_t i = 0; i < kWidth; ++i)
                y[size_t(i)] = static_cast<int16_t>(std::clamp(q - 2 + i, INT16_MIN, INT16_MAX));
            std::fill(u.begin(), u.end(), static_cast<int16_t>(cu));
            std::fill(v.begin(), v.end(), static_cast<int16_t>(cv));
            level.InverseRow(y.data(), u.data(), v.data(), kWidth, got.data(), got.data() + kWidth,
                             got.data() + 2 * kWidth);
            baseline.InverseRow(y.data(), u.data(), v.data(), kWidth, expected.data(),
                                expected.data() + kWidth, expected.data() + 2 * kWidth);
            ASSERT_EQ(got, expected) << "U " << cu << " V " << cv;
            ++rows;
        }
    }
    EXPECT_GT(rows, 1000);
}

KERNEL_LEVEL_TESTS(ColourKernelsTest);

} // namespace
