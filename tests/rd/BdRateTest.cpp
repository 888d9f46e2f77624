// BD-rate and BD-PSNR against closed forms: straight curves of 3 dB per doubling of the rate,
// which every method draws exactly, and curves of any shape moved by a constant factor of rate
// or a constant quality, which every method moves alike. SciPy checks the shapes themselves
// (tests/cli/bd_oracle.py).
#include "rd/BdRate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace {

// 3 dB per doubling: the quality offset + 3 log2(bpp) at each rate.
std::vector<BdPoint> Doubling(const std::vector<double>& rates, double offset) {
    // At offset 30, bpp 0.25 gives 30 - 6 = 24 and bpp 1 gives 30, and each doubling of the rate
    // adds 3.
    std::vector<BdPoint> points;
    for (const double bpp : rates)
        points.push_back({bpp, offset + 3.0 * std::log2(bpp)});
    return points;
}

// A curve bent as a codec's is, with a small dip: its quality falls once as the rate grows.
const std::vector<BdPoint> kBent = {{0.05, 24.1}, {0.11, 27.9}, {0.2, 29.6}, {0.31, 31.4},
                                    {0.52, 31.3}, {0.9, 35.0},  {1.7, 38.2}, {3.1, 40.1}};

// The points come in by value and go back changed. Every rate is multiplied by bitsFactor and gain
// is added to every quality, so the shape stays the same, moved by a constant in log rate and in
// quality.
std::vector<BdPoint> Scaled(std::vector<BdPoint> points, double bitsFactor, double gain) {
    for (BdPoint& point : points) {
        point.Bpp *= bitsFactor;
        point.Quality += gain;
    }
    return points;
}

// The anchor spans 0.25 to 3 bpp and the tested curves 0.3 to 4, so the shared rate span is 0.3 to
// 3, as BppLow and BppHigh are expected to be below.
const std::vector<double> kAnchorRates = {0.25, 0.4, 0.7, 1.0, 1.6, 3.0};
const std::vector<double> kTestedRates = {0.3, 0.5, 0.9, 1.5, 2.2, 4.0};

TEST(BdRateTest, StraightCurvesGiveTheirDistanceByEveryMethod) {
    const double oneDbBetter = (std::pow(2.0, -1.0 / 3.0) - 1.0) * 100.0;
    EXPECT_NEAR(oneDbBetter, -20.629947, 1e-6);
    const struct {
        double offset;
        double rate;
        double quality;
    } cases[] = {
        {27.0, 100.0, -3.0}, // twice the bits for any quality
        {31.0, oneDbBetter, 1.0},
        {30.0, 0.0, 0.0},
    };
    // Offset 27 is 3 dB below the anchor, one doubling, so it costs +100 percent; offset 30 is the
    // anchor's own line.
    const std::vector<BdPoint> anchor = Doubling(kAnchorRates, 30.0);
    for (const BdMethod method : kBdMethods)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(BdMethodName(method)) + " " + std::to_string(c.offset));
            const BdDelta delta = MeasureBdDelta(anchor, Doubling(kTestedRates, c.offset), method);
            ASSERT_EQ(delta.Error, "");
            EXPECT_NEAR(delta.Rate, c.rate, 1e-9);
            EXPECT_NEAR(delta.Quality, c.quality, 1e-9);
            // Low is the greater lowest quality, with the anchor's 30 + 3 log2(0.25) = 24. High is
            // the lesser highest, the anchor's 30 + 3 log2(3) against the tested offset + 3
            // log2(4) = offset + 6.
            EXPECT_DOUBLE_EQ(delta.Low, std::max(30.0 - 6.0, c.offset + 3.0 * std::log2(0.3)));
            EXPECT_DOUBLE_EQ(delta.High, std::min(30.0 + 3.0 * std::log2(3.0), c.offset + 6.0));
            // Compared exactly because 0.3 and 3.0 are input rates themselves, the tested curve's
            // lowest and the anchor's highest, for every offset.
            EXPECT_EQ(delta.BppLow, 0.3);
            EXPECT_EQ(delta.BppHigh, 3.0);
        }
}

TEST(BdRateTest, ACurveOfAnyShapeMovedByAConstantIsThatFarByEveryMethod) {
    for (const BdMethod method : kBdMethods) {
        SCOPED_TRACE(BdMethodName(method));
        // Doubling every rate leaves the qualities untouched, so the shared quality span is
        // kBent's own ends, 24.1 and 40.1, exactly.
        const BdDelta twice = MeasureBdDelta(kBent, Scaled(kBent, 2.0, 0.0), method);
        ASSERT_EQ(twice.Error, "");
        EXPECT_NEAR(twice.Rate, 100.0, 1e-9);
        EXPECT_EQ(twice.Low, 24.1);
        EXPECT_EQ(twice.High, 40.1);
        // Adding 1 dB leaves the rates untouched, so the shared rate span is kBent's ends, 0.05
        // and 3.1.
        const BdDelta better = MeasureBdDelta(kBent, Scaled(kBent, 1.0, 1.0), method);
        ASSERT_EQ(better.Error, "");
        EXPECT_NEAR(better.Quality, 1.0, 1e-9);
        EXPECT_EQ(better.BppLow, 0.05);
        EXPECT_EQ(better.BppHigh, 3.1);
        // A curve against itself must give exactly zero, not merely a near value.
        const BdDelta itself = MeasureBdDelta(kBent, kBent, method);
        EXPECT_EQ(itself.Rate, 0.0);
        EXPECT_EQ(itself.Quality, 0.0);
    }
}

TEST(BdRateTest, PointsInAnyOrderAndRepeatsThatAreNoBetterChangeNothing) {
    // Fewer bits and a higher quality at every point.
    const std::vector<BdPoint> tested = Scaled(kBent, 0.8, 0.3);
    // The same eight points in another order, which must give bit-for-bit the same result.
    std::vector<BdPoint> shuffled = {kBent[5], kBent[0], kBent[7], kBent[2],
                                     kBent[6], kBent[1], kBent[4], kBent[3]};
    // A quality reached again with more bits, and a rate measured again at a lower quality.
    std::vector<BdPoint> moreBits = kBent;
    // Point 3's quality again at 1.5 times its rate, a point the rate measure must pass over.
    moreBits.push_back({kBent[3].Bpp * 1.5, kBent[3].Quality});
    std::vector<BdPoint> lowerQuality = kBent;
    // Point 5's rate again 2 dB lower, a point the quality measure must pass over.
    lowerQuality.push_back({kBent[5].Bpp, kBent[5].Quality - 2.0});
    for (const BdMethod method : kBdMethods) {
        SCOPED_TRACE(BdMethodName(method));
        const BdDelta plain = MeasureBdDelta(kBent, tested, method);
        ASSERT_EQ(plain.Error, "");
        // A curve better everywhere saves bits, so the rate is negative, and gains quality, so the
        // quality is positive.
        EXPECT_LT(plain.Rate, 0.0);
        EXPECT_GT(plain.Quality, 0.0);
        const BdDelta reordered = MeasureBdDelta(shuffled, tested, method);
        EXPECT_EQ(reordered.Rate, plain.Rate);
        EXPECT_EQ(reordered.Quality, plain.Quality);
        EXPECT_EQ(MeasureBdDelta(moreBits, tested, method).Rate, plain.Rate);
        EXPECT_EQ(MeasureBdDelta(lowerQuality, tested, method).Quality, plain.Quality);
        // The better of two points at one quality or one rate is the one that counts.
        std::vector<BdPoint> fewerBits = moreBits;
        // fewerBits keeps the extra point at 1.5 times the rate but moves point 3 to 0.9 times;
        // replaced has only that move. Equal results show that the cheaper of the two points at
        // one quality is the one used.
        fewerBits[3].Bpp = kBent[3].Bpp * 0.9;
        std::vector<BdPoint> replaced = kBent;
        replaced[3].Bpp = kBent[3].Bpp * 0.9;
        EXPECT_EQ(MeasureBdDelta(fewerBits, tested, method).Rate,
                  MeasureBdDelta(replaced, tested, method).Rate);
    }
}

TEST(BdRateTest, RefusesCurvesItCannotCompare) {
    const std::vector<BdPoint> anchor = Doubling(kAnchorRates, 30.0);
    const auto first = [](const std::vector<BdPoint>& points, size_t count) {
        return std::vector<BdPoint>(points.begin(), points.begin() + std::ptrdiff_t(count));
    };
    std::vector<BdPoint> repeatedQuality = first(anchor, 4);
    // Four points with the second's quality set to the first's leave 3 distinct qualities, one
    // short of the 4 cubic needs.
    repeatedQuality[1].Quality = repeatedQuality[0].Quality;
    const struct {
        BdMethod method;
        std::vector<BdPoint> anchor;
        std::vector<BdPoint> tested;
        const char* says;
    } cases[] = {
        {BdMethod::Cubic, anchor, first(anchor, 3),
         "The tested curve has too few points for cubic: 3 of distinct quality, where it needs 4."},
        {BdMethod::Cubic, repeatedQuality, anchor,
         "The anchor has too few points for cubic: 3 of distinct quality, where it needs 4."},
        {BdMethod::Akima, anchor, first(anchor, 2),
         "The tested curve has too few points for akima: 2 of distinct quality, where it needs 3."},
        {BdMethod::Pchip, first(anchor, 1), anchor,
         "The anchor has too few points for pchip: 1 of distinct quality, where it needs 2."},
        {BdMethod::Pchip,
         {},
         anchor,
         "The anchor has too few points for pchip: 0 of distinct quality, where it needs 2."},
        {BdMethod::Pchip, anchor, Doubling({8.0, 16.0}, 30.0),
         "The curves share no span of quality: the anchor's is from 24 to 34.7549, the tested "
         "curve's from 39 to 42."},
        // Qualities in common, rates not: the tested curve is far worse.
        {BdMethod::Pchip, anchor, Doubling({8.0, 16.0}, 15.0),
         "The curves share no span of rate (in bits per pixel): the anchor's is from 0.25 to 3, "
         "the tested curve's from 8 to 16."},
        {BdMethod::Pchip,
         anchor,
         {{0.0, 30.0}, {1.0, 31.0}},
         "The tested curve has a rate of 0 bits per pixel, not a positive number."},
        {BdMethod::Akima,
         {{1.0, NAN}, {2.0, 31.0}},
         anchor,
         "The anchor has a quality of nan, not a finite number."},
    };
    // Messages are compared whole. 34.7549 is 30 + 3 log2(3) printed to six significant figures,
    // and a NaN quality prints as nan.
    for (const auto& c : cases) {
        const BdDelta delta = MeasureBdDelta(c.anchor, c.tested, c.method);
        EXPECT_EQ(delta.Error, c.says);
    }
    // Finite points whose distance is not: rates 10^630 apart, qualities 3e308 apart.
    const struct {
        std::vector<BdPoint> anchor;
        std::vector<BdPoint> tested;
    } farApart[] = {
        {{{5e-324, 30.0}, {1e-323, 40.0}}, {{5e-324, 29.0}, {1e308, 41.0}}},
        {{{1.0, -1.5e308}, {2.0, 1.5e308}}, {{1.0, -1e308}, {2.0, 1.6e308}}},
    };
    for (const auto& c : farApart) {
        const BdDelta delta = MeasureBdDelta(c.anchor, c.tested, BdMethod::Pchip);
        // rfind at position 0 checks only that the message starts with this text; the computed
        // figures are printed if it does not.
        EXPECT_EQ(
            delta.Error.rfind("The curves lie too far apart to be measured: a BD-rate of ", 0), 0u)
            << delta.Error << " " << delta.Rate << " " << delta.Quality;
    }
    // The fewest points each method takes.
    for (const BdMethod method : kBdMethods) {
        // Each method gets only its fewest points, from rates 1, 1.5, 2.2 and 4 at offset 27, 3 dB
        // under the anchor, and must still give exactly +100 percent.
        const auto fewest = size_t(BdMinPoints(method));
        const BdDelta delta =
            MeasureBdDelta(anchor, first(Doubling({1.0, 1.5, 2.2, 4.0}, 27.0), fewest), method);
        ASSERT_EQ(delta.Error, "") << BdMethodName(method);
        EXPECT_NEAR(delta.Rate, 100.0, 1e-9) << BdMethodName(method);
    }
}

TEST(BdRateTest, MethodsByName) {
    for (const BdMethod method : kBdMethods)
        EXPECT_EQ(BdMethodNamed(BdMethodName(method)), method);
    // A name no method has gives nullopt rather than some default method.
    EXPECT_EQ(BdMethodNamed("linear"), std::nullopt);
}

} // namespace
