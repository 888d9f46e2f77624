// The codec filter's lines: the averaging split, the prediction from the neighbouring means
// and the exact inverse, as rows and as strided columns.
#include "wavelet/WaveletPelk.h"
#include "LineHarness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

namespace {

using linetest::Direction;

struct PelkCase {
    const char* name;
    std::vector<int16_t> input;
    std::vector<int16_t> forward;
};

void PrintTo(const PelkCase& c, std::ostream* os) {
    *os << c.name;
}

class PelkLine : public ::testing::TestWithParam<PelkCase> {};

TEST_P(PelkLine, ForwardAsRowAndColumn) {
    cWavelet_Pelk filter;
    EXPECT_EQ(linetest::AsRow(filter, Direction::Forward, GetParam().input), GetParam().forward);
    EXPECT_EQ(linetest::AsColumn(filter, Direction::Forward, GetParam().input), GetParam().forward);
}

TEST_P(PelkLine, InverseRestoresInputAsRowAndColumn) {
    cWavelet_Pelk filter;
    EXPECT_EQ(linetest::AsRow(filter, Direction::Inverse, GetParam().forward), GetParam().input);
    EXPECT_EQ(linetest::AsColumn(filter, Direction::Inverse, GetParam().forward), GetParam().input);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PelkLine,
    ::testing::Values(
        PelkCase{"One", {7}, {7}}, PelkCase{"Two", {7, 3}, {5, 4}},
        PelkCase{"TwoFlooredMean", {-3, 0}, {-2, -3}},
        PelkCase{"ThreeOddSampleToLow", {7, 3, 9}, {5, 9, 4}},
        PelkCase{"Seven", {5, 1, 4, 1, 5, 9, 2}, {3, 2, 7, 2, 4, 4, -4}},
        PelkCase{"EightRamp", {0, 2, 4, 6, 8, 10, 12, 14}, {1, 5, 9, 13, -2, 0, 0, -2}},
        PelkCase{"EightConstant", {10, 10, 10, 10, 10, 10, 10, 10}, {10, 10, 10, 10, 0, 0, 0, 0}},
        PelkCase{"Ten",
                 {68, 32, 130, 60, 253, 230, 241, 194, 107, 48},
                 {50, 95, 241, 217, 77, 36, 118, 54, 6, 59}}),
    linetest::CaseName());

// The prediction added to the first difference, and for even lengths to the last one, is 0
// because the means are mirrored about the band's end samples.
TEST(PelkLine, EndDifferencesKeepNoPrediction) {
    cWavelet_Pelk filter;
    for (int16_t n = 2; n <= 12; n += 2) {
        std::vector<int16_t> line(static_cast<size_t>(n));
        for (int16_t i = 0; i < n; ++i)
            line[static_cast<size_t>(i)] = int16_t(i * i * 3 - 7 * i);
        const auto out = linetest::AsRow(filter, Direction::Forward, line);
        const size_t nL = static_cast<size_t>(n + 1) / 2;
        EXPECT_EQ(out[nL], line[0] - line[1]) << "length " << n;
        EXPECT_EQ(out.back(), line[line.size() - 2] - line.back()) << "length " << n;
    }
}

// Differences and predictions wrap to 16 bits and the inverse still cancels them, as long
// as each pair's difference fits.
TEST(PelkLine, ExtremeSamplesRoundTrip) {
    cWavelet_Pelk filter;
    const std::vector<int16_t> line{-32768, -1, 32767, 0, -16384, 16383, 32767, 32767, -32768};
    const auto forward = linetest::AsRow(filter, Direction::Forward, line);
    EXPECT_EQ(linetest::AsRow(filter, Direction::Inverse, forward), line);
}

// Without scratch lines that hold its bands a line call has nowhere to work and leaves the
// line alone. A line of 40 needs 20 band samples and three slots on each side: scratch for
// lines of up to 27 samples holds them, scratch for 26 does not.
TEST(PelkLine, LineWithoutFittingScratchIsUnchanged) {
    std::vector<int16_t> line(40);
    for (size_t i = 0; i < line.size(); ++i)
        line[i] = int16_t(i % 7);
    const auto before = line;
    struct Case {
        int32_t scratchFor; // 0: no scratch at all
        bool transforms;
    };
    for (const Case c : {Case{0, false}, Case{2, false}, Case{26, false}, Case{27, true}}) {
        cWavelet_Pelk filter;
        if (c.scratchFor > 0) {
            ASSERT_TRUE(filter.ObtainScratch(c.scratchFor, 1));
        }
        std::vector<int16_t> forward = before;
        filter.ForwardLine(forward.data(), 40, 1);
        EXPECT_EQ(forward != before, c.transforms) << "scratch for " << c.scratchFor;
        filter.InverseLine(forward.data(), 40, 1);
        EXPECT_EQ(forward, before) << "scratch for " << c.scratchFor;
    }
}

} // namespace
