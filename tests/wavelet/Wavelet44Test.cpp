// The interpolating 4/4 filter's lines: cubic prediction, update, doubled high band, and the
// exact inverse, as rows and as strided columns.
#include "wavelet/Wavelet44.h"
#include "LineHarness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using linetest::Direction;
using linetest::LineCase;

class Wavelet44Line : public ::testing::TestWithParam<LineCase> {};

TEST_P(Wavelet44Line, ForwardAsRowAndColumn) {
    linetest::ExpectForward<cWavelet_4_4_128>(GetParam());
}
TEST_P(Wavelet44Line, InverseAsRowAndColumn) {
    linetest::ExpectInverse<cWavelet_4_4_128>(GetParam());
}

// The short lines (five samples or fewer) read slots filled by repeated reflection: a band of
// one sample repeats it everywhere, a band of two has b[3] = b[1], an empty band gives zeros.
INSTANTIATE_TEST_SUITE_P(
    Table, Wavelet44Line,
    ::testing::Values(
        LineCase{"EightConstant",
                 {10, 10, 10, 10, 10, 10, 10, 10},
                 {10, 10, 10, 10, 0, 0, 0, 0},
                 {10, 10, 10, 10, 10, 10, 10, 10}},
        LineCase{"EightRamp",
                 {0, 2, 4, 6, 8, 10, 12, 14},
                 {0, 4, 8, 13, 0, 0, -2, 6},
                 {0, 2, 4, 6, 8, 10, 12, 14}},
        LineCase{"NineAlternating",
                 {100, 0, 100, 0, 100, 0, 100, 0, 100},
                 {50, 50, 50, 50, 50, -200, -200, -200, -200},
                 {100, 0, 100, 0, 100, 0, 100, 0, 100}},
        LineCase{"Seven", {5, 1, 4, 1, 5, 9, 2}, {3, 2, 6, 3, -8, -8, 12}, {5, 1, 4, 1, 5, 9, 2}},
        LineCase{"Ten",
                 {68, 32, 130, 60, 253, 230, 241, 194, 107, 48},
                 {20, 82, 206, 248, 82, -110, -272, -66, 58, -234},
                 {68, 32, 130, 60, 253, 230, 241, 194, 107, 48}},
        LineCase{"Six", {3, 1, 4, 1, 5, 9}, {1, 2, 5, -4, -8, 8}, {3, 1, 4, 1, 5, 9}},
        LineCase{"OneEmptyHighBand", {7}, {7}, {7}},
        LineCase{"TwoSingleSampleBands", {7, 3}, {5, -8}, {7, 3}},
        LineCase{"ThreeLowBandOfTwo", {1, 5, 3}, {3, 5, 6}, {1, 5, 3}},
        LineCase{"FiveHighBandOfTwo", {1, 5, 3, 2, 8}, {1, 3, 8, 6, -8}, {1, 5, 3, 2, 8}},
        // High-pass samples of 40000 wrap already in the prediction step, and the doubling
        // wraps again; the halving on the way back cannot recover them.
        LineCase{"WrappedHighBand",
                 {-20000, 20000, -20000, 20000, -20000, 20000, -20000, 20000},
                 {-32768, -32768, -32768, -32768, 14464, 14464, 14464, 14464},
                 {29152, -29152, 29152, -29152, 29152, -29152, 29152, -29152}}),
    linetest::CaseName());

// Lifting cancels exactly and picture samples keep the high band well inside the range that
// survives doubling, so every line length round-trips, the shortest ones included.
TEST(Wavelet44Line, PictureSamplesRoundTripAtEveryLength) {
    cWavelet_4_4_128 filter;
    std::mt19937 random(44);
    std::uniform_int_distribution<int> sample(0, 255);
    for (size_t length = 1; length <= 40; ++length) {
        std::vector<int16_t> line(length);
        for (auto& s : line)
            s = static_cast<int16_t>(sample(random));
        const auto forward = linetest::AsRow(filter, Direction::Forward, line);
        EXPECT_EQ(linetest::AsRow(filter, Direction::Inverse, forward), line) << length;
    }
}

} // namespace
