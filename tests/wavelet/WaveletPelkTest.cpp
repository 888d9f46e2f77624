// The codec filter's lines: the averaging split, the prediction from the neighbouring means
// and the exact inverse, as rows and as strided columns.
#include "wavelet/WaveletPelk.h"
#include "LineHarness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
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

namespace {

// The line rules written as plainly as they read, one sample at a time: the reference for the
// filter's vectorised lines.
int16_t Wrap(int32_t x) {
    return static_cast<int16_t>(x);
}

// L[k] with the means mirrored about their end samples.
int32_t MirroredMean(const std::vector<int16_t>& L, int32_t k) {
    const auto nL = static_cast<int32_t>(L.size());
    if (k < 0) k = nL > 1 ? 1 : 0;
    if (k >= nL) k = nL > 1 ? nL - 2 : 0;
    return L[size_t(k)];
}

int32_t Prediction(const std::vector<int16_t>& L, int32_t k) {
    return (MirroredMean(L, k + 1) - MirroredMean(L, k - 1) + 2) >> 2;
}

std::vector<int16_t> ReferenceForward(const std::vector<int16_t>& x) {
    const auto n = static_cast<int32_t>(x.size());
    std::vector<int16_t> L, H;
    for (int32_t k = 0; 2 * k + 1 < n; ++k) {
        L.push_back(Wrap((x[size_t(2 * k)] + x[size_t(2 * k + 1)]) >> 1));
        H.push_back(Wrap(x[size_t(2 * k)] - x[size_t(2 * k + 1)]));
    }
    if (n % 2 == 1) L.push_back(x.back());
    for (int32_t k = 0; k < int32_t(H.size()); ++k)
        H[size_t(k)] = Wrap(H[size_t(k)] + Prediction(L, k));
    L.insert(L.end(), H.begin(), H.end());
    return L;
}

std::vector<int16_t> ReferenceInverse(const std::vector<int16_t>& bands) {
    const auto n = static_cast<int32_t>(bands.size());
    const int32_t nL = n - n / 2;
    const std::vector<int16_t> L(bands.begin(), bands.begin() + nL);
    std::vector<int16_t> H(bands.begin() + nL, bands.end()), x;
    for (int32_t k = 0; k < int32_t(H.size()); ++k) {
        H[size_t(k)] = Wrap(H[size_t(k)] - Prediction(L, k));
        x.push_back(Wrap(L[size_t(k)] + ((H[size_t(k)] + 1) >> 1)));
        x.push_back(Wrap(L[size_t(k)] - (H[size_t(k)] >> 1)));
    }
    if (n % 2 == 1) x.push_back(L.back());
    return x;
}

// Random lines over the whole 16-bit range, every length up to 70, as rows and as columns;
// the inverse on random bands as well as on the forward's.
TEST(PelkLine, MatchesTheReferenceOnRandomLines) {
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    cWavelet_Pelk filter;
    for (size_t n = 1; n <= 70; ++n) {
        std::vector<int16_t> line(n), bands(n);
        for (size_t i = 0; i < n; ++i) {
            line[i] = static_cast<int16_t>(sample(random));
            bands[i] = static_cast<int16_t>(sample(random));
        }
        const auto forward = ReferenceForward(line);
        EXPECT_EQ(linetest::AsRow(filter, Direction::Forward, line), forward) << n;
        EXPECT_EQ(linetest::AsColumn(filter, Direction::Forward, line), forward) << n;
        const auto inverse = ReferenceInverse(bands);
        EXPECT_EQ(linetest::AsRow(filter, Direction::Inverse, bands), inverse) << n;
        EXPECT_EQ(linetest::AsColumn(filter, Direction::Inverse, bands), inverse) << n;
    }
}

} // namespace
