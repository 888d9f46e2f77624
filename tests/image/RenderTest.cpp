// The render of YUV rows into RGB against the rule as written: the double values nearest 1.4075,
// 0.3455, 0.7169 and 1.779, products and sums in 80-bit extended precision, truncation toward
// zero, clamp to 0..255. Y, U and V are any 16-bit values: decoded planes can hold any of them.
#include "image/ColourConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

int16_t Clamped(long double x) {
    return static_cast<int16_t>(std::clamp(static_cast<int32_t>(x), 0, 255));
}

// The rule, one channel at a time: the constants are double literals, widened exactly.
constexpr long double kRV = 1.4075, kGU = 0.3455, kGV = 0.7169, kBU = 1.779;
int16_t RuleRed(int32_t y, int32_t v) {
    return Clamped(static_cast<long double>(y) + kRV * v);
}
int16_t RuleGreen(int32_t y, int32_t u, int32_t v) {
    return Clamped(static_cast<long double>(y) - kGU * u - kGV * v);
}
int16_t RuleBlue(int32_t y, int32_t u) {
    return Clamped(static_cast<long double>(y) + kBU * u);
}

// A row whose pixels all have one chroma, so that every pixel, the last ones included, is
// rendered with exactly that chroma. The buffers are kept from one rendering to the next.
struct Row {
    std::vector<int16_t> y, u, v, r, g, b;

    // Luma from lo to hi clipped to 16 bits, and the two extremes.
    void SetLumaWindow(int32_t lo, int32_t hi) {
        y.assign({INT16_MIN, INT16_MAX});
        for (int32_t s = std::max(lo, int32_t(INT16_MIN)); s <= std::min(hi, int32_t(INT16_MAX));
             ++s)
            y.push_back(static_cast<int16_t>(s));
    }

    void Render(int32_t cu, int32_t cv) {
        const size_t width = y.size();
        u.assign((width + 1) / 2, static_cast<int16_t>(cu));
        v.assign(u.size(), static_cast<int16_t>(cv));
        r.resize(width);
        g.resize(width);
        b.resize(width);
        InverseRow(y.data(), u.data(), v.data(), static_cast<int32_t>(width), r.data(), g.data(),
                   b.data());
    }
};

// Red depends on Y and V alone and is non-decreasing in Y under both the rule and the render.
// For every V the test renders every Y from where Y + 1.4075 V is below 0 to where it is
// above 255, and checks that the rule gives 0 and 255 at those two ends (where they are 16-bit
// values): every Y beyond them is clamped alike. So every (Y, V) pair is covered; blue likewise
// with U.
TEST(RenderTest, RedMatchesTheRuleForEveryYAndV) {
    Row row;
    for (int32_t v = INT16_MIN; v <= INT16_MAX; ++v) {
        const int32_t lo = -(14075 * v) / 10000 - 3;
        row.SetLumaWindow(lo, lo + 262);
        row.Render(0, v);
        for (size_t i = 0; i < row.y.size(); ++i) {
            const int16_t expected = RuleRed(row.y[i], v);
            if (row.r[i] != expected) {
                ADD_FAILURE() << "Y " << row.y[i] << " V " << v << ": R " << row.r[i]
                              << ", the rule gives " << expected;
                return;
            }
        }
        if (lo > INT16_MIN) {
            ASSERT_EQ(RuleRed(lo, v), 0) << "V " << v;
        }
        if (lo + 262 < INT16_MAX) {
            ASSERT_EQ(RuleRed(lo + 262, v), 255) << "V " << v;
        }
    }
}

TEST(RenderTest, BlueMatchesTheRuleForEveryYAndU) {
    Row row;
    for (int32_t u = INT16_MIN; u <= INT16_MAX; ++u) {
        const int32_t lo = -(1779 * u) / 1000 - 3;
        row.SetLumaWindow(lo, lo + 262);
        row.Render(u, 0);
        for (size_t i = 0; i < row.y.size(); ++i) {
            const int16_t expected = RuleBlue(row.y[i], u);
            if (row.b[i] != expected) {
                ADD_FAILURE() << "Y " << row.y[i] << " U " << u << ": B " << row.b[i]
                              << ", the rule gives " << expected;
                return;
            }
        }
        if (lo > INT16_MIN) {
            ASSERT_EQ(RuleBlue(lo, u), 0) << "U " << u;
        }
        if (lo + 262 < INT16_MAX) {
            ASSERT_EQ(RuleBlue(lo + 262, u), 255) << "U " << u;
        }
    }
}

// Green over every (U, V) whose chroma terms 0.3455 U + 0.7169 V sum to an integer q, with every Y
// from q - 2 to q + 257 and the two extremes. Why this covers every (Y, U, V):
// - The doubles are 0.3455 - 4720/(10000 * 2^54) and 0.7169 - 3296/(10000 * 2^54), so the exact
//   value Y - 0.3455 U - 0.7169 V of the doubles is within 2^-38 of the decimal value, and the
//   80-bit products and differences add less than 2^-46 to it. Where the decimal value is not an
//   integer it lies at least 1/10000 from every integer, so the rule truncates it as the decimal
//   value, for every Y; the render forms that floor from the integer 10000 Y - 3455 U - 7169 V.
// - Where it is an integer, the rounding of the products and sums can decide on which side of
//   it the rule falls, and that rounding depends on Y through the magnitude of Y - 0.3455 U.
//   Hence every Y whose result is not clamped: both the rule and the render are non-decreasing
//   in Y, and the rule is checked to give 0 at q - 2 and 255 at q + 257, so every Y beyond those
//   ends gives 0 or 255 under both.
// The test also counts the pixels where the rule differs from the exact value of the doubles,
// to show that the cases decided by the rounding are among those checked.
TEST(RenderTest, GreenMatchesTheRuleWhereverTheDecimalValueIsAnInteger) {
    int32_t inverse = 1; // of 7169 modulo 10000
    while (7169 * inverse % 10000 != 1)
        ++inverse;
    int64_t roundingDecides = 0;
    Row row;
    for (int32_t u = INT16_MIN; u <= INT16_MAX; ++u) {
        // 3455 u + 7169 v is a multiple of 10000 for v = first modulo 10000.
        const int32_t first =
            static_cast<int32_t>(((-3455LL * u * inverse) % 10000 + 10000) % 10000);
        for (int32_t v = first - 40000; v <= INT16_MAX; v += 10000) {
            if (v < INT16_MIN) continue;
            const int32_t q = (3455 * u + 7169 * v) / 10000;
            row.SetLumaWindow(q - 2, q + 257);
            row.Render(u, v);
            for (size_t i = 0; i < row.y.size(); ++i) {
                const int16_t expected = RuleGreen(row.y[i], u, v);
                if (row.g[i] != expected) {
                    ADD_FAILURE() << "Y " << row.y[i] << " U " << u << " V " << v << ": G "
                                  << row.g[i] << ", the rule gives " << expected;
                    return;
                }
                // The exact value is an integer plus 16 (295 u + 206 v) / (10000 * 2^54).
                const int32_t exact = std::clamp(row.y[i] - q - (295 * u + 206 * v < 0), 0, 255);
                roundingDecides += exact != expected;
            }
            if (q - 2 > INT16_MIN) {
                ASSERT_EQ(RuleGreen(q - 2, u, v), 0);
            }
            if (q + 257 < INT16_MAX) {
                ASSERT_EQ(RuleGreen(q + 257, u, v), 255);
            }
        }
    }
    EXPECT_GT(roundingDecides, 0);
}

// Every Y in 0..255 with every U and V in -128..127: all that a picture read from a bitmap and
// its conversion to YUV can give.
TEST(RenderTest, EveryEightBitTripleMatchesTheRule) {
    Row row;
    for (int16_t y = 0; y < 256; ++y)
        row.y.push_back(y);
    for (int32_t u = -128; u < 128; ++u) {
        for (int32_t v = -128; v < 128; ++v) {
            row.Render(u, v);
            for (int32_t y = 0; y < 256; ++y) {
                const auto i = size_t(y);
                const bool same = row.r[i] == RuleRed(y, v) && row.g[i] == RuleGreen(y, u, v) &&
                                  row.b[i] == RuleBlue(y, u);
                if (!same) {
                    ADD_FAILURE() << "Y " << y << " U " << u << " V " << v << ": RGB " << row.r[i]
                                  << " " << row.g[i] << " " << row.b[i];
                    return;
                }
            }
        }
    }
}

// Rows of every width up to beyond two blocks of the render's work, with random samples of a
// picture, of a transform's coefficients, and of any 16-bit value in turn: each pixel is
// rendered by the rule with its own chroma, the mean of two neighbours or the row's last sample.
TEST(RenderTest, RowsOfEveryWidthMatchTheRulePixelByPixel) {
    std::mt19937 random(2024);
    const std::uniform_int_distribution<int32_t> lumas[] = {
        std::uniform_int_distribution<int32_t>(0, 255),
        std::uniform_int_distribution<int32_t>(-3000, 3000),
        std::uniform_int_distribution<int32_t>(INT16_MIN, INT16_MAX)};
    const std::uniform_int_distribution<int32_t> chromas[] = {
        std::uniform_int_distribution<int32_t>(-128, 127),
        std::uniform_int_distribution<int32_t>(-2000, 2000),
        std::uniform_int_distribution<int32_t>(INT16_MIN, INT16_MAX)};
    for (int32_t width = 1; width <= 600; ++width) {
        const int32_t half = (width + 1) / 2;
        std::vector<int16_t> y(static_cast<size_t>(width));
        std::vector<int16_t> u(static_cast<size_t>(half)), v(u.size());
        std::vector<int16_t> r(y.size()), g(y.size()), b(y.size());
        auto luma = lumas[width % 3];
        auto chroma = chromas[width % 3];
        for (auto& s : y)
            s = static_cast<int16_t>(luma(random));
        for (auto* plane : {&u, &v})
            for (auto& s : *plane)
                s = static_cast<int16_t>(chroma(random));
        InverseRow(y.data(), u.data(), v.data(), width, r.data(), g.data(), b.data());
        const int32_t interpolated = width % 2 ? width - 1 : width - 2;
        for (int32_t i = 0; i < width; ++i) {
            int32_t cu = u[size_t(half - 1)], cv = v[size_t(half - 1)];
            if (i < interpolated) {
                const auto j = size_t(i / 2);
                cu = i % 2 ? (u[j] + u[j + 1]) >> 1 : u[j];
                cv = i % 2 ? (v[j] + v[j + 1]) >> 1 : v[j];
            }
            const auto k = size_t(i);
            ASSERT_EQ(r[k], RuleRed(y[k], cv)) << "width " << width << " pixel " << i;
            ASSERT_EQ(g[k], RuleGreen(y[k], cu, cv)) << "width " << width << " pixel " << i;
            ASSERT_EQ(b[k], RuleBlue(y[k], cu)) << "width " << width << " pixel " << i;
        }
    }
}

} // namespace
