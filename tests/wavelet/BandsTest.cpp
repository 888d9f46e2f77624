// Subbands of the pyramid layout: their rectangles and names, what each holds, and the grey
// levels that show them.
#include "wavelet/Bands.h"
#include "image/Image.h"
#include "wavelet/Wavelet44.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Band {
    const char* name;
    int32_t x, y, w, h;
};

TEST(PyramidBands, OddSizedPictureOverThreeLevels) {
    // 9 x 7: the regions before each split are 9 x 7, 5 x 4 and 3 x 2; the low band is 2 x 1.
    const Band expected[] = {
        {"LL3", 0, 0, 2, 1}, {"HL3", 2, 0, 1, 1}, {"LH3", 0, 1, 2, 1}, {"HH3", 2, 1, 1, 1},
        {"HL2", 3, 0, 2, 2}, {"LH2", 0, 2, 3, 2}, {"HH2", 3, 2, 2, 2}, {"HL1", 5, 0, 4, 4},
        {"LH1", 0, 4, 5, 3}, {"HH1", 5, 4, 4, 3},
    };
    const std::vector<SubBand> bands = PyramidBands(9, 7, 3);
    ASSERT_EQ(bands.size(), std::size(expected));
    for (size_t i = 0; i < bands.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(bands[i].Name, expected[i].name);
        EXPECT_EQ(bands[i].Kind.Level, bands[i].Name[2] - '0');
        EXPECT_EQ(bands[i].Rect,
                  (BandRect{expected[i].x, expected[i].y, expected[i].w, expected[i].h}));
    }
}

TEST(PyramidBands, SplitsThatLeaveNothingListNoBand) {
    // One sample wide: no split finds a right half, so only LL and the LH bands are left.
    std::vector<std::string> names;
    for (const SubBand& b : PyramidBands(1, 5, 3))
        names.push_back(b.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"LL3", "LH3", "LH2", "LH1"}));
    // Past a 1 x 1 region a level splits nothing: the low band is named by the levels that did.
    EXPECT_EQ(SplitLevels(512, 512, 10), 9);
    EXPECT_EQ(SplitLevels(512, 512, 9), 9);
    EXPECT_EQ(SplitLevels(1, 1, 4), 0);
    EXPECT_EQ(SplitLevels(2, 1, 4), 1);
    const std::vector<SubBand> deep = PyramidBands(512, 512, 10);
    EXPECT_EQ(deep[0].Name, "LL9");
    EXPECT_EQ(deep[0].Rect, (BandRect{0, 0, 1, 1}));
    EXPECT_EQ(deep[1].Name, "HL9");
    EXPECT_EQ(deep.size(), 28u);
    const std::vector<SubBand> whole = PyramidBands(6, 4, 0);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].Name, "LL0");
    EXPECT_EQ(whole[0].Rect, (BandRect{0, 0, 6, 4}));
}

TEST(PyramidBands, TileThePlaneExactly) {
    const int32_t sizes[][3] = {{512, 512, 5}, {9, 7, 3}, {17, 3, 10}, {1, 1, 4}, {100, 37, 16}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(testing::Message() << s[0] << " x " << s[1] << ", " << s[2] << " levels");
        std::vector<int> covered(size_t(s[0] * s[1]), 0);
        for (const SubBand& b : PyramidBands(s[0], s[1], s[2]))
            for (int32_t y = b.Rect.Y; y < b.Rect.Bottom(); ++y)
                for (int32_t x = b.Rect.X; x < b.Rect.Right(); ++x)
                    ++covered[size_t(y * s[0] + x)];
        for (int c : covered)
            ASSERT_EQ(c, 1);
    }
}

TEST(PyramidBands, MatchWhereTheEngineLeavesTheDetails) {
    // An interpolating filter leaves no detail in a plane of one level: only the low band
    // keeps samples that are not zero.
    cImage image;
    image.AllocateRGB(13, 11);
    for (int p = 0; p < 3; ++p)
        std::fill_n(image.PlanePointer(p), image.PlaneSize(p), int16_t(100));
    cWavelet_4_4_128 filter;
    ASSERT_TRUE(filter.ForwardImage(image, 3));
    for (const SubBand& b : PyramidBands(13, 11, 3))
        for (int32_t y = b.Rect.Y; y < b.Rect.Bottom(); ++y)
            for (int32_t x = b.Rect.X; x < b.Rect.Right(); ++x)
                ASSERT_EQ(image.Plane0[size_t(y * 13 + x)] != 0, b.Name == "LL3")
                    << b.Name << " at " << x << ", " << y;
}

TEST(DyadicBandKind, TheStreamOrderNamedAsThePyramid) {
    using enum BandOrientation;
    struct Case {
        int32_t levels, band;
        BandKind kind;
        const char* name;
    };
    const Case cases[] = {
        {0, 0, {LL, 0}, "LL0"},    {1, 0, {LL, 1}, "LL1"}, {1, 1, {HL, 1}, "HL1"},
        {1, 2, {HH, 1}, "HH1"},    {1, 3, {LH, 1}, "LH1"}, {3, 0, {LL, 3}, "LL3"},
        {3, 1, {HL, 3}, "HL3"},    {3, 2, {HH, 3}, "HH3"}, {3, 3, {LH, 3}, "LH3"},
        {3, 4, {HL, 2}, "HL2"},    {3, 8, {HH, 1}, "HH1"}, {3, 9, {LH, 1}, "LH1"},
        {12, 1, {HL, 12}, "HL12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "band " << c.band << " of " << c.levels << " levels");
        const BandKind kind = DyadicBandKind(c.levels, c.band);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(SubBandName(kind), c.name);
    }
}

TEST(DyadicBandKind, SameRectangleAsThePyramidBandOfThatName) {
    const int32_t sizes[][3] = {{9, 7, 3}, {8, 8, 3}, {16, 6, 2},   {13, 11, 4},
                                {1, 5, 3}, {2, 1, 2}, {100, 37, 1}, {31, 64, 6}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(testing::Message() << s[0] << " x " << s[1] << ", " << s[2] << " levels");
        const std::vector<SubBand> pyramid = PyramidBands(s[0], s[1], s[2]);
        // The codec's layout: each level splits the region left by the one before.
        int32_t cw = s[0], ch = s[1], matched = 0;
        std::vector<BandRect> layout(size_t(3 * s[2] + 1));
        for (int32_t i = 0; i < s[2]; ++i) {
            const int32_t hw = (cw + 1) >> 1, hh = (ch + 1) >> 1;
            const auto j = size_t(3 * (s[2] - 1 - i));
            layout[j + 1] = {hw, 0, cw - hw, hh};
            layout[j + 2] = {hw, hh, cw - hw, ch - hh};
            layout[j + 3] = {0, hh, hw, ch - hh};
            cw = hw;
            ch = hh;
        }
        layout[0] = {0, 0, cw, ch};
        for (int32_t j = 0; j < int32_t(layout.size()); ++j) {
            const BandRect& rect = layout[size_t(j)];
            if (rect.Area() == 0) continue;
            // The stream names its low band by the levels it was given, the pyramid by the
            // levels that split the plane.
            const BandKind kind = j == 0
                                      ? BandKind{BandOrientation::LL, SplitLevels(s[0], s[1], s[2])}
                                      : DyadicBandKind(s[2], j);
            const std::string name = SubBandName(kind);
            const auto same = std::find_if(pyramid.begin(), pyramid.end(),
                                           [&](const SubBand& b) { return b.Name == name; });
            ASSERT_NE(same, pyramid.end()) << name;
            EXPECT_EQ(same->Kind, kind) << name;
            EXPECT_EQ(same->Rect, rect) << name;
            ++matched;
        }
        EXPECT_EQ(matched, int32_t(pyramid.size()));
    }
}

// Every coefficient of the band counted once, in bins whose edges are multiples of their width.
TEST(HistogramOfBand, CountsEachValueOfTheBandInItsBin) {
    // A 4 x 3 plane; the band is its right 2 x 2 at the bottom.
    const int16_t plane[] = {9, 9, 9, 9, 9, 9, -3, 5, 9, 9, 0, -3};
    const BandRect band{2, 1, 2, 2};
    const BandHistogram alone = HistogramOfBand(plane, 4, band, 100);
    EXPECT_EQ(alone.Low, -3);
    EXPECT_EQ(alone.Width, 1);
    EXPECT_EQ(alone.Counts, (std::vector<int64_t>{2, 0, 0, 1, 0, 0, 0, 0, 1}));
    const BandHistogram binned = HistogramOfBand(plane, 4, band, 3);
    EXPECT_EQ(binned.Width, 3);
    EXPECT_EQ(binned.Low, -3);
    EXPECT_EQ(binned.Counts, (std::vector<int64_t>{2, 1, 1}));
    EXPECT_TRUE(HistogramOfBand(plane, 4, BandRect{0, 0, 0, 3}, 10).Counts.empty());
}

TEST(BandRect, EdgesAndArea) {
    const BandRect rect{3, 2, 5, 4};
    EXPECT_EQ(rect.Right(), 8);
    EXPECT_EQ(rect.Bottom(), 6);
    EXPECT_EQ(rect.Area(), 20);
    EXPECT_EQ((BandRect{0, 0, 65536, 65536}.Area()), int64_t(1) << 32);
    EXPECT_EQ((BandRect{7, 1, 0, 9}.Area()), 0);
}

TEST(PlaneBandStatistics, OfEachBand) {
    // One level over 4 x 4: LL all 4, HL alternating 1 and -1, LH zero, HH 2 on its diagonal.
    const int16_t plane[] = {4, 4, 1, -1, 4, 4, 1, -1, 0, 0, 2, 0, 0, 0, 0, 2};
    const std::vector<BandStatistics> stats = PlaneBandStatistics(plane, 4, 4, 1);
    struct Expected {
        const char* name;
        double mean, deviation, share, entropy;
    };
    const Expected expected[] = {{"LL1", 4, 0, 64.0 / 76, 0},
                                 {"HL1", 0, 1, 4.0 / 76, 1},
                                 {"LH1", 0, 0, 0, 0},
                                 {"HH1", 1, 1, 8.0 / 76, 1}};
    ASSERT_EQ(stats.size(), std::size(expected));
    for (size_t i = 0; i < stats.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(stats[i].Band.Name, expected[i].name);
        EXPECT_DOUBLE_EQ(stats[i].Mean, expected[i].mean);
        EXPECT_DOUBLE_EQ(stats[i].StandardDeviation, expected[i].deviation);
        EXPECT_DOUBLE_EQ(stats[i].EnergyShare, expected[i].share);
        EXPECT_DOUBLE_EQ(stats[i].Entropy, expected[i].entropy);
    }
    // Four different values, once each: two bits.
    const int16_t distinct[] = {7, -3, 0, 12};
    EXPECT_DOUBLE_EQ(PlaneBandStatistics(distinct, 2, 2, 0)[0].Entropy, 2.0);
}

TEST(PlaneCompaction, CodingGainOfKnownVariances) {
    // Bands of the given areas and standard deviations; the first holds `share` of the energy.
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, double>> bands; // area, standard deviation
        double share;
        std::optional<double> gain;
    };
    const Case cases[] = {
        // Weights 3/4 and 1/4, variances 4 and 1: (3 + 1/4) / (4^(3/4) 1^(1/4)).
        {"two bands", {{3, 2.0}, {1, 1.0}}, 0.9, 3.25 / std::pow(2.0, 1.5)},
        {"equal variances", {{5, 3.0}, {2, 3.0}, {9, 3.0}}, 0.5, 1.0},
        {"a constant band", {{4, 2.0}, {4, 0.0}, {8, 1.0}}, 0.7, std::nullopt},
        {"all constant", {{1, 0.0}, {3, 0.0}}, 0.0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BandStatistics> stats;
        for (const auto& [area, deviation] : c.bands) {
            BandStatistics s;
            s.Band.Rect = {0, 0, area, 1};
            s.StandardDeviation = deviation;
            stats.push_back(s);
        }
        stats[0].EnergyShare = c.share;
        const Compaction compaction = PlaneCompaction(stats);
        EXPECT_DOUBLE_EQ(compaction.LowBandShare, c.share);
        ASSERT_EQ(compaction.CodingGain.has_value(), c.gain.has_value());
        if (c.gain) {
            EXPECT_NEAR(*compaction.CodingGain, *c.gain, 1e-12);
        }
    }
}

TEST(PlaneCompaction, OfAPlane) {
    // One level over 4 x 4, each band 2 x 2: LL 10 and 14 (variance 4), HL and LH 1 and -1,
    // HH 2 and 0 (variance 1 each). Gain (4 + 1 + 1 + 1) / 4 over 4^(1/4).
    const int16_t plane[] = {10, 14, 1, -1, 10, 14, 1, -1, 1, -1, 2, 0, 1, -1, 0, 2};
    const Compaction compaction = PlaneCompaction(PlaneBandStatistics(plane, 4, 4, 1));
    EXPECT_DOUBLE_EQ(compaction.LowBandShare, 592.0 / 608);
    ASSERT_TRUE(compaction.CodingGain);
    EXPECT_NEAR(*compaction.CodingGain, 7.0 / (4 * std::sqrt(2.0)), 1e-12);
}

TEST(CoefficientShades, MagnitudeWithGainAndLogMagnitude) {
    const int16_t plane[] = {0, -3, 40, 1000, -32768};
    EXPECT_EQ(CoefficientShades(plane, 5, 1, CoefficientScale::Magnitude, 8),
              (std::vector<uint8_t>{0, 24, 255, 255, 255}));
    EXPECT_EQ(CoefficientShades(plane, 2, 1, CoefficientScale::Magnitude, 64),
              (std::vector<uint8_t>{0, 192}));
    const std::vector<uint8_t> log =
        CoefficientShades(plane, 5, 1, CoefficientScale::LogMagnitude, 8);
    const double top = std::log(32769.0);
    EXPECT_EQ(log[0], 0);
    EXPECT_EQ(log[1], std::lround(255 * std::log(4.0) / top));
    EXPECT_EQ(log[3], std::lround(255 * std::log(1001.0) / top));
    EXPECT_EQ(log[4], 255);
    const int16_t zeros[] = {0, 0};
    EXPECT_EQ(CoefficientShades(zeros, 2, 1, CoefficientScale::LogMagnitude, 8),
              (std::vector<uint8_t>{0, 0}));
}

} // namespace
