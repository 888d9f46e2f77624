// SSIM and MS-SSIM fed a row at a time: equal planes, planes whose measure has a closed form,
// pairs against the window summed position by position, the sides that have a measure,
// factors that leave MS-SSIM undefined, rows fed beyond the height, 16-bit rows as their floats,
// and MS-SSIM's levels as each level's own SSIM. ssim_oracle.py holds both to SciPy's and
// scikit-image's figures.
#include "image/Ssim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace {

constexpr double kC1 = (0.01 * 255) * (0.01 * 255);
constexpr double kC2 = (0.03 * 255) * (0.03 * 255);

struct Plane {
    int32_t Width = 0, Height = 0;
    std::vector<float> Samples;

    Plane(int32_t width, int32_t height, float value = 0)
        : Width(width), Height(height), Samples(size_t(width) * size_t(height), value) {}
    float& At(int32_t x, int32_t y) { return Samples[size_t(y) * size_t(Width) + size_t(x)]; }
    float At(int32_t x, int32_t y) const { return Samples[size_t(y) * size_t(Width) + size_t(x)]; }
    const float* Row(int32_t y) const { return Samples.data() + size_t(y) * size_t(Width); }
};

// Random bytes.
Plane Noise(int32_t width, int32_t height, uint32_t seed) {
    Plane plane(width, height);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int32_t> sample(0, 255);
    for (float& s : plane.Samples)
        s = float(sample(random));
    return plane;
}

// The plane with each sample moved by up to `amount` at random, kept to bytes.
Plane Disturbed(const Plane& plane, int32_t amount, uint32_t seed) {
    Plane out = plane;
    std::mt19937 random(seed);
    std::uniform_int_distribution<int32_t> step(-amount, amount);
    for (float& s : out.Samples)
        s = float(std::clamp(int32_t(s) + step(random), 0, 255));
    return out;
}

template <class Measure> void Feed(Measure& measure, const Plane& a, const Plane& b) {
    for (int32_t y = 0; y < a.Height; ++y)
        measure.AddRow(a.Row(y), b.Row(y));
}

TEST(SsimTest, EqualPlanesGiveOne) {
    for (const auto& [width, height] : {std::pair{11, 11}, {37, 23}, {175, 175}, {176, 181}}) {
        const Plane a = Noise(width, height, uint32_t(width));
        cSsim ssim(width, height);
        Feed(ssim, a, a);
        EXPECT_EQ(ssim.Mean(), 1.0) << width << " x " << height;
        EXPECT_EQ(ssim.MeanContrastStructure(), 1.0) << width << " x " << height;
        cMsSsim msSsim(width, height);
        Feed(msSsim, a, a);
        const std::optional<double> one = 1.0;
        EXPECT_EQ(msSsim.Value(), msSsim.Defined() ? one : std::nullopt)
            << width << " x " << height;
    }
}

// Flat planes of two levels: no variance, so the contrast-structure is 1 at every level and
// the SSIM is the luminance term alone.
TEST(SsimTest, FlatPlanesGiveTheLuminanceTerm) {
    const double x = 100, y = 120;
    const double luminance = (2 * x * y + kC1) / (x * x + y * y + kC1);
    const Plane a(200, 180, float(x)), b(200, 180, float(y));
    cSsim ssim(a.Width, a.Height);
    Feed(ssim, a, b);
    EXPECT_NEAR(*ssim.Mean(), luminance, 1e-12);
    EXPECT_NEAR(*ssim.MeanContrastStructure(), 1.0, 1e-12);
    cMsSsim msSsim(a.Width, a.Height);
    Feed(msSsim, a, b);
    EXPECT_NEAR(*msSsim.Value(), std::pow(luminance, 0.1333), 1e-12);
}

// Each position's SSIM from the 11 x 11 window's weights and sums written out in full: a small
// pair, and pairs wide enough that the row is worked through in strips (two whole ones and
// part of a third, one whole and the least past it).
TEST(SsimTest, MatchesTheWindowSummedPositionByPosition) {
    for (const auto& [width, height] : {std::pair{29, 23}, {530, 13}, {267, 12}}) {
        const auto context = testing::Message() << width << " x " << height;
        const Plane a = Noise(width, height, 5), b = Disturbed(a, 40, 6);
        double g[11], total = 0;
        for (int32_t i = 0; i < 11; ++i)
            total += g[i] = std::exp(-double((i - 5) * (i - 5)) / 4.5);
        cSsim ssim(a.Width, a.Height, true);
        Feed(ssim, a, b);
        const int32_t mw = width - 10, mh = height - 10;
        ASSERT_EQ(ssim.MapWidth(), mw) << context;
        ASSERT_EQ(ssim.MapHeight(), mh) << context;
        ASSERT_EQ(ssim.Map().size(), size_t(mw * mh)) << context;
        double ssimSum = 0, csSum = 0;
        for (int32_t y = 0; y < mh; ++y)
            for (int32_t x = 0; x < mw; ++x) {
                double mx = 0, my = 0, mxx = 0, myy = 0, mxy = 0;
                for (int32_t j = 0; j < 11; ++j)
                    for (int32_t i = 0; i < 11; ++i) {
                        const double w = g[i] * g[j] / (total * total);
                        const double u = a.At(x + i, y + j), v = b.At(x + i, y + j);
                        mx += w * u;
                        my += w * v;
                        mxx += w * u * u;
                        myy += w * v * v;
                        mxy += w * u * v;
                    }
                const double vx = mxx - mx * mx, vy = myy - my * my, vxy = mxy - mx * my;
                const double cs = (2 * vxy + kC2) / (vx + vy + kC2);
                const double s = (2 * mx * my + kC1) / (mx * mx + my * my + kC1) * cs;
                ASSERT_NEAR(ssim.Map()[size_t(y * mw + x)], s, 1e-7)
                    << context << ": " << x << ", " << y;
                ssimSum += s;
                csSum += cs;
            }
        EXPECT_NEAR(*ssim.Mean(), ssimSum / (mw * mh), 1e-12) << context;
        EXPECT_NEAR(*ssim.MeanContrastStructure(), csSum / (mw * mh), 1e-12) << context;
    }
}

TEST(SsimTest, MapHoldsTheValidPositionsAndAveragesToTheMean) {
    const Plane a = Noise(41, 29, 8), b = Disturbed(a, 30, 9);
    cSsim kept(a.Width, a.Height, true), plain(a.Width, a.Height);
    Feed(kept, a, b);
    Feed(plain, a, b);
    EXPECT_EQ(kept.Map().size(), size_t(31 * 19));
    const double sum = std::accumulate(kept.Map().begin(), kept.Map().end(), 0.0);
    EXPECT_NEAR(sum / double(kept.Map().size()), *kept.Mean(), 1e-7);
    EXPECT_EQ(kept.Mean(), plain.Mean());
    EXPECT_TRUE(plain.Map().empty());
}

struct SideCase {
    int32_t width, height;
    bool defined;
};

TEST(SsimTest, BothSidesNeedTheWholeWindow) {
    for (const SideCase c : {SideCase{10, 50, false},
                             {50, 10, false},
                             {0, 0, false},
                             {-11, 11, false},
                             {11, 11, true},
                             {12, 11, true}}) {
        const auto context = testing::Message() << c.width << " x " << c.height;
        cSsim ssim(c.width, c.height, true);
        EXPECT_EQ(ssim.Defined(), c.defined) << context;
        if (c.width > 0 && c.height > 0) {
            const Plane a = Noise(c.width, c.height, 3), b = Disturbed(a, 20, 4);
            Feed(ssim, a, b);
        }
        EXPECT_EQ(ssim.Mean().has_value(), c.defined) << context;
        EXPECT_EQ(ssim.MeanContrastStructure().has_value(), c.defined) << context;
        const int32_t positions = c.defined ? (c.width - 10) * (c.height - 10) : 0;
        EXPECT_EQ(ssim.MapWidth() * ssim.MapHeight(), positions) << context;
        EXPECT_EQ(ssim.Map().size(), size_t(positions)) << context;
    }
}

// A side halves to ceil(n / 2) four times: 175 and 161 reach 11, 160 reaches 10.
TEST(SsimTest, MsSsimNeedsTheWholeWindowAtTheFifthLevel) {
    for (const SideCase c : {SideCase{175, 175, true},
                             {161, 161, true},
                             {161, 240, true},
                             {160, 160, false},
                             {176, 160, false},
                             {160, 176, false}}) {
        const auto context = testing::Message() << c.width << " x " << c.height;
        const Plane a = Noise(c.width, c.height, 12);
        cMsSsim msSsim(c.width, c.height);
        EXPECT_EQ(msSsim.Defined(), c.defined) << context;
        Feed(msSsim, a, a);
        EXPECT_EQ(msSsim.Value().has_value(), c.defined) << context;
        EXPECT_EQ(msSsim.Factors().has_value(), c.defined) << context;
    }
}

// A pattern about mid-grey against its negative: the structure is reversed, so the factors
// are negative and MS-SSIM has no value; the SSIM itself is negative.
TEST(SsimTest, ANegativeFactorLeavesMsSsimUndefined) {
    Plane a(176, 176), b(176, 176);
    const Plane pattern = Noise(176, 176, 21);
    for (size_t i = 0; i < a.Samples.size(); ++i) {
        a.Samples[i] = 128 + (pattern.Samples[i] - 128) / 2;
        b.Samples[i] = 128 - (pattern.Samples[i] - 128) / 2;
    }
    cMsSsim msSsim(176, 176);
    Feed(msSsim, a, b);
    ASSERT_TRUE(msSsim.Factors().has_value());
    EXPECT_LT((*msSsim.Factors())[0], 0);
    EXPECT_LT(*msSsim.Ssim(), 0);
    EXPECT_FALSE(msSsim.Value().has_value());
}

TEST(SsimTest, RowsBeyondTheHeightAreIgnored) {
    const Plane a = Noise(180, 170, 31), b = Disturbed(a, 25, 32), other = Noise(180, 30, 33);
    cSsim ssim(a.Width, a.Height, true);
    cMsSsim msSsim(a.Width, a.Height);
    for (int32_t y = 0; y + 1 < a.Height; ++y) {
        ssim.AddRow(a.Row(y), b.Row(y));
        msSsim.AddRow(a.Row(y), b.Row(y));
    }
    EXPECT_FALSE(ssim.Mean().has_value());
    EXPECT_FALSE(msSsim.Value().has_value());
    ssim.AddRow(a.Row(a.Height - 1), b.Row(a.Height - 1));
    msSsim.AddRow(a.Row(a.Height - 1), b.Row(a.Height - 1));
    const std::optional<double> mean = ssim.Mean(), cs = ssim.MeanContrastStructure(),
                                value = msSsim.Value();
    ASSERT_TRUE(mean && cs && value);
    const std::vector<float> map = ssim.Map();
    Feed(ssim, other, a);
    Feed(msSsim, other, a);
    EXPECT_EQ(ssim.Mean(), mean);
    EXPECT_EQ(ssim.MeanContrastStructure(), cs);
    EXPECT_EQ(ssim.Map(), map);
    EXPECT_EQ(msSsim.Value(), value);
}

// The same planes fed as 16-bit rows: every figure as the floats give it, for sizes odd and
// even at every level of MS-SSIM, and samples outside the bytes.
TEST(SsimTest, SixteenBitRowsMeasureAsTheirFloats) {
    for (const auto& [width, height] : {std::pair{176, 181}, {181, 176}, {200, 240}}) {
        const auto context = testing::Message() << width << " x " << height;
        Plane a = Noise(width, height, 51);
        const Plane b = Disturbed(a, 30, 52);
        a.At(3, 4) = -300;
        a.At(100, 50) = 32767;
        std::vector<int16_t> a16(a.Samples.size()), b16(b.Samples.size());
        for (size_t i = 0; i < a16.size(); ++i) {
            a16[i] = int16_t(a.Samples[i]);
            b16[i] = int16_t(b.Samples[i]);
        }
        cSsim ssim(width, height), ssim16(width, height);
        cMsSsim msSsim(width, height), msSsim16(width, height);
        Feed(ssim, a, b);
        Feed(msSsim, a, b);
        for (int32_t y = 0; y < height; ++y) {
            const size_t at = size_t(y) * size_t(width);
            ssim16.AddRow(a16.data() + at, b16.data() + at);
            msSsim16.AddRow(a16.data() + at, b16.data() + at);
        }
        ASSERT_TRUE(ssim.Mean() && msSsim.Factors()) << context;
        EXPECT_EQ(ssim16.Mean(), ssim.Mean()) << context;
        EXPECT_EQ(ssim16.MeanContrastStructure(), ssim.MeanContrastStructure()) << context;
        EXPECT_EQ(msSsim16.Factors(), msSsim.Factors()) << context;
    }
}

// The plane averaged over 2 x 2 blocks, an odd last row or column repeated.
Plane Halved(const Plane& p) {
    Plane half((p.Width + 1) / 2, (p.Height + 1) / 2);
    for (int32_t y = 0; y < half.Height; ++y)
        for (int32_t x = 0; x < half.Width; ++x) {
            const int32_t x1 = std::min(2 * x + 1, p.Width - 1);
            const int32_t y1 = std::min(2 * y + 1, p.Height - 1);
            half.At(x, y) =
                (p.At(2 * x, 2 * y) + p.At(x1, 2 * y) + p.At(2 * x, y1) + p.At(x1, y1)) / 4;
        }
    return half;
}

// Each factor is the measure of cSsim on that level's planes, made here a whole plane at a
// time; the level-1 SSIM is cSsim's.
TEST(SsimTest, MsSsimFactorsAreTheLevelsOwnMeasures) {
    Plane a = Noise(181, 203, 41), b = Disturbed(a, 60, 42);
    cMsSsim msSsim(a.Width, a.Height);
    Feed(msSsim, a, b);
    const auto factors = msSsim.Factors();
    ASSERT_TRUE(factors.has_value());
    for (size_t level = 0; level < 5; ++level) {
        cSsim ssim(a.Width, a.Height);
        Feed(ssim, a, b);
        EXPECT_EQ((*factors)[level], level < 4 ? ssim.MeanContrastStructure() : ssim.Mean())
            << "level " << level + 1;
        if (level == 0) {
            EXPECT_EQ(msSsim.Ssim(), ssim.Mean());
        }
        a = Halved(a);
        b = Halved(b);
    }
    EXPECT_EQ(a.Width, 6);
    double value = 1;
    const double weights[5] = {0.0448, 0.2856, 0.3001, 0.2363, 0.1333};
    for (size_t level = 0; level < 5; ++level)
        value *= std::pow((*factors)[level], weights[level]);
    EXPECT_DOUBLE_EQ(*msSsim.Value(), value);
}

} // namespace
