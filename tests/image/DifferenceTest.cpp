// Difference pictures and the colour of a single pixel.
#include "image/Difference.h"
#include "image/Image.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using Rgb = std::array<int16_t, 3>;

// Builds a one-by-one RGB image whose three planes hold the given colour, so that single pixels
// can go through DifferenceImage and PixelYUV.
cImage OnePixel(Rgb rgb) {
    cImage image;
    image.AllocateRGB(1, 1);
    image.Plane0[0] = rgb[0];
    image.Plane1[0] = rgb[1];
    image.Plane2[0] = rgb[2];
    return image;
}

// Runs DifferenceImage on two one-pixel images and returns the shown pixel. It also checks that
// the shown picture is RGB, whichever plane the view picked.
Rgb Shown(Rgb original, Rgb result, DifferenceView view) {
    cImage shown;
    DifferenceImage(OnePixel(original), OnePixel(result), view, shown);
    EXPECT_EQ(shown.Format, FORMAT_RGB);
    return {shown.Plane0[0], shown.Plane1[0], shown.Plane2[0]};
}

// Each image here is two pixels wide, which gives one chroma sample for the pair. With both pixels
// the same colour, that sample comes from the colour alone, so PixelYUV must equal the converted
// pixel on all three planes.
TEST(PixelYUV, IsTheConversionOfAPairOfThatPixel) {
    const Rgb colours[] = {{0, 0, 0},   {255, 255, 255}, {255, 0, 0},  {0, 255, 0},
                           {0, 0, 255}, {10, 20, 30},    {200, 17, 99}};
    for (const Rgb& c : colours) {
        cImage pair;
        pair.AllocateRGB(2, 1);
        for (size_t i = 0; i < 2; ++i) {
            pair.Plane0[i] = c[0];
            pair.Plane1[i] = c[1];
            pair.Plane2[i] = c[2];
        }
        pair.ConvertToYUV();
        const auto yuv = PixelYUV(c[0], c[1], c[2]);
        EXPECT_EQ(yuv, (std::array<int16_t, 3>{pair.Plane0[0], pair.Plane1[0], pair.Plane2[0]}))
            << c[0] << ' ' << c[1] << ' ' << c[2];
    }
}

TEST(DifferenceImage, ShadesByPlaneGainAndSign) {
    // Y of (10, 20, 30) is 18450 / 1000 = 18, of (30, 20, 30) 24230 / 1000 = 24.
    struct Case {
        Rgb result;
        DifferenceView view;
        Rgb shown;
    };
    // For each plane, the expected shade is the result minus the original, times the gain.
    // Unsigned shades take the absolute value; signed ones add it to 128 and clamp to 0..255. For
    // (13,18,30) against (10,20,30) the differences are 3, -2 and 0. Gain 8 gives 24, 16, 0
    // unsigned and 152, 112, 128 signed. Signed gain 64 gives 320, clamped to 255, and 128 - 128 =
    // 0. The Y view shows one grey: 24 - 18 = 6, times 8 is 48, or 176 signed.
    const Case cases[] = {
        {{13, 18, 30}, {DifferencePlanes::RGB, 8, false}, {24, 16, 0}},
        {{13, 18, 30}, {DifferencePlanes::RGB, 8, true}, {152, 112, 128}},
        {{13, 18, 30}, {DifferencePlanes::RGB, 64, false}, {192, 128, 0}},
        {{13, 18, 30}, {DifferencePlanes::RGB, 64, true}, {255, 0, 128}},
        {{13, 18, 30}, {DifferencePlanes::RGB, 1, false}, {3, 2, 0}},
        {{30, 20, 30}, {DifferencePlanes::Y, 8, false}, {48, 48, 48}},
        {{30, 20, 30}, {DifferencePlanes::Y, 8, true}, {176, 176, 176}},
        {{10, 20, 30}, {DifferencePlanes::U, 8, true}, {128, 128, 128}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Shown({10, 20, 30}, c.result, c.view), c.shown)
            << int(c.view.Planes) << " gain " << c.view.Gain << (c.view.Signed ? " signed" : "");
    // U and V: the plane of each pixel's own colour, compared.
    for (auto [planes, index] :
         {std::pair{DifferencePlanes::U, 1}, std::pair{DifferencePlanes::V, 2}}) {
        // The expected grey comes from PixelYUV rather than a fixed number: the absolute change of
        // the chosen chroma plane times gain 2, capped at 255. The colours differ in R and B, so
        // both U and V move.
        const auto before = PixelYUV(10, 20, 30);
        const auto after = PixelYUV(90, 20, 5);
        const int level = std::min(255, std::abs(after[size_t(index)] - before[size_t(index)]) * 2);
        EXPECT_EQ(Shown({10, 20, 30}, {90, 20, 5}, {planes, 2, false}),
                  (Rgb{int16_t(level), int16_t(level), int16_t(level)}));
    }
}

// Two kinds of mismatch should both leave a shown picture of format 0: sizes that differ, and a
// result that is already YUV. The output starts as a valid one-pixel image, so the check shows
// that the old contents are dropped.
TEST(DifferenceImage, OfImagesThatDoNotMatchIsEmpty) {
    cImage wide;
    wide.AllocateRGB(2, 1);
    cImage shown = OnePixel({1, 2, 3});
    DifferenceImage(OnePixel({1, 2, 3}), wide, {}, shown);
    EXPECT_EQ(shown.Format, 0);
    cImage yuv = OnePixel({1, 2, 3});
    yuv.ConvertToYUV();
    DifferenceImage(OnePixel({1, 2, 3}), yuv, {}, shown);
    EXPECT_EQ(shown.Format, 0);
}

} // namespace
