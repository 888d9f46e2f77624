// The Daubechies 4 and CDF 9/7 lines in Q12 fixed point: forward results and what the
// reciprocal scaling of the inverse makes of them, as rows and as strided columns.
#include "wavelet/Daubechies.h"
#include "LineHarness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using linetest::ExpectForward;
using linetest::ExpectInverse;
using linetest::LineCase;

class Daubechies4Line : public ::testing::TestWithParam<LineCase> {};

TEST_P(Daubechies4Line, ForwardAsRowAndColumn) {
    ExpectForward<cDaubechies4>(GetParam());
}
TEST_P(Daubechies4Line, InverseAsRowAndColumn) {
    ExpectInverse<cDaubechies4>(GetParam());
}

// The scalings lose each band's fractions, so several lines come back a unit off. The lines
// of one to three samples read slots filled by repeated reflection (a band of one sample
// repeats it everywhere, an empty band gives zeros) and still get both scalings.
INSTANTIATE_TEST_SUITE_P(
    Table, Daubechies4Line,
    ::testing::Values(
        LineCase{"EightConstant",
                 {10, 10, 10, 10, 10, 10, 10, 10},
                 {14, 14, 14, 14, 0, 0, 0, 0},
                 {10, 10, 10, 10, 10, 10, 10, 10}},
        LineCase{"EightRamp",
                 {0, 2, 4, 6, 8, 10, 12, 14},
                 {2, 8, 14, 17, 3, 0, 0, 0},
                 {0, 2, 4, 6, 8, 10, 12, 14}},
        LineCase{"Four", {3, 1, 4, 1}, {4, 4, -1, -2}, {3, 1, 4, 1}},
        LineCase{"Six", {3, 1, 4, 1, 5, 9}, {4, 2, 10, -2, -2, 1}, {4, 2, 4, 1, 4, 8}},
        LineCase{"Seven", {5, 1, 4, 1, 5, 9, 2}, {4, 2, 10, 0, -4, -2, 1}, {5, 0, 4, 1, 4, 8, 2}},
        LineCase{"NineAlternating",
                 {100, 0, 100, 0, 100, 0, 100, 0, 100},
                 {71, 71, 71, 71, 71, -70, -70, -70, -70},
                 {100, 1, 100, 1, 100, 1, 100, 1, 100}},
        LineCase{"Ten",
                 {68, 32, 130, 60, 253, 230, 241, 194, 107, 48},
                 {81, 139, 344, 298, 122, -7, -64, -70, -23, 9},
                 {68, 32, 130, 59, 253, 231, 241, 195, 107, 48}},
        LineCase{"OneEmptyHighBand", {7}, {14}, {7}},
        LineCase{"TwoSingleSampleBands", {3, 1}, {4, -1}, {3, 1}},
        LineCase{"ThreeLowBandOfTwo", {1, 5, 3}, {4, 8, 4}, {1, 6, 3}}),
    linetest::CaseName());

class Daubechies97Line : public ::testing::TestWithParam<LineCase> {};

TEST_P(Daubechies97Line, ForwardAsRowAndColumn) {
    ExpectForward<cDaubechies_9_7>(GetParam());
}
TEST_P(Daubechies97Line, InverseAsRowAndColumn) {
    ExpectInverse<cDaubechies_9_7>(GetParam());
}

// The low band is scaled by about 0.87 and the high band by about 1.15 on the way out.
INSTANTIATE_TEST_SUITE_P(
    Table, Daubechies97Line,
    ::testing::Values(
        LineCase{"EightConstant",
                 {10, 10, 10, 10, 10, 10, 10, 10},
                 {10, 10, 10, 10, -1, -1, -1, -1},
                 {10, 10, 10, 10, 10, 10, 10, 10}},
        LineCase{"EightRamp",
                 {0, 2, 4, 6, 8, 10, 12, 14},
                 {1, 4, 9, 13, 1, 0, -1, 3},
                 {0, 2, 4, 6, 8, 10, 12, 14}},
        LineCase{"Four", {3, 1, 4, 1}, {2, 3, -2, -2}, {3, 1, 4, 1}},
        LineCase{"Six", {3, 1, 4, 1, 5, 9}, {2, 3, 6, -2, -3, 6}, {3, 1, 4, 1, 5, 9}},
        LineCase{"Seven", {5, 1, 4, 1, 5, 9, 2}, {3, 2, 6, 3, -3, -3, 7}, {5, 1, 4, 1, 5, 9, 1}},
        LineCase{"NineAlternating",
                 {100, 0, 100, 0, 100, 0, 100, 0, 100},
                 {55, 55, 55, 55, 55, -92, -92, -92, -92},
                 {100, 0, 100, 0, 100, 0, 100, 0, 100}},
        LineCase{"Ten",
                 {68, 32, 130, 60, 253, 230, 241, 194, 107, 48},
                 {39, 93, 215, 255, 102, -34, -138, -28, 37, -131},
                 {68, 32, 130, 60, 253, 230, 241, 194, 107, 48}},
        LineCase{"OneEmptyHighBand", {7}, {6}, {7}},
        LineCase{"TwoSingleSampleBands", {3, 1}, {2, -2}, {3, 1}},
        LineCase{"ThreeLowBandOfTwo", {1, 5, 3}, {3, 5, 3}, {0, 5, 3}}),
    linetest::CaseName());

} // namespace
