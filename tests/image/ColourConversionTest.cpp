// Colour conversions between RGB and YUV 4:2:2, and rendering to RGB.
#include "image/ColourConversion.h"
#include "image/Image.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

namespace {

using Rgb = std::array<int16_t, 3>;
using Yuv = std::array<int16_t, 3>;

// One row of pixels, with R, G and B in Plane0, Plane1 and Plane2.
cImage RgbRow(const std::vector<Rgb>& pixels) {
    cImage image;
    image.AllocateRGB(int32_t(pixels.size()), 1);
    for (size_t i = 0; i < pixels.size(); ++i) {
        image.Plane0[i] = pixels[i][0];
        image.Plane1[i] = pixels[i][1];
        image.Plane2[i] = pixels[i][2];
    }
    return image;
}

// `u` and `v` should hold (y.size() + 1) / 2 values, the chroma width of the row.
cImage YuvRow(const std::vector<int16_t>& y, const std::vector<int16_t>& u,
              const std::vector<int16_t>& v) {
    cImage image;
    image.AllocateYUV(int32_t(y.size()), 1);
    std::copy(y.begin(), y.end(), image.Plane0.get());
    std::copy(u.begin(), u.end(), image.Plane1.get());
    std::copy(v.begin(), v.end(), image.Plane2.get());
    return image;
}

// Reads the three planes at index i, whichever format the image is in.
Rgb PixelOf(const cImage& image, size_t i) {
    return {image.Plane0[i], image.Plane1[i], image.Plane2[i]};
}

struct ColourCase {
    Rgb rgb;
    Yuv yuv;
    Rgb back;
};

class ColourTest : public testing::TestWithParam<ColourCase> {};

TEST_P(ColourTest, SinglePixelGoesToYuvAndBack) {
    const auto& c = GetParam();
    // A single pixel has odd width, so its chroma is its own and is not averaged with a neighbour.
    cImage image = RgbRow({c.rgb});
    image.ConvertToYUV();
    ASSERT_EQ(image.Format, FORMAT_YUV);
    EXPECT_EQ((Yuv{image.Plane0[0], image.Plane1[0], image.Plane2[0]}), c.yuv);
    image.RenderRGB();
    ASSERT_EQ(image.Format, FORMAT_RGB);
    EXPECT_EQ(PixelOf(image, 0), c.back);
}

// Red traced: Y = 289 × 255 / 1000 = 73.695 → 73, U = -168 × 255 / 1000 = -42.84 → -42, V = 500 ×
// 255 / 1000 = 127.5 → 127. Blue gives Y 34, U 127, V -81 × 255 / 1000 → -20. (128, 64, 32) gives
// Y 78208 / 1000 → 78, U -26752 / 1000 → -26, V 34592 / 1000 → 34.
INSTANTIATE_TEST_SUITE_P(
    Colours, ColourTest,
    testing::Values(ColourCase{{255, 0, 0}, {73, -42, 127}, {251, 0, 0}}, // U truncates toward 0
                    ColourCase{{0, 0, 255}, {34, 127, -20}, {5, 4, 255}}, // B clamps from 259
                    ColourCase{{255, 255, 255}, {255, 0, 0}, {255, 255, 255}},
                    ColourCase{{128, 64, 32}, {78, -26, 34}, {125, 62, 31}},
                    ColourCase{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}));

TEST(ColourTest, PairStoresTheFloorOfTheMeanChroma) {
    cImage redBlack = RgbRow({{255, 0, 0}, {0, 0, 0}});
    redBlack.ConvertToYUV();
    // U of red is -42 and of black 0, so -42 >> 1 = -21; V is 127 >> 1 = 63.
    EXPECT_EQ(redBlack.Plane1[0], -21);
    EXPECT_EQ(redBlack.Plane2[0], 63);

    // U of (255, 0, 0) is -42 and of (255, 1, 0) is -43: their mean floors to -43.
    cImage pair = RgbRow({{255, 0, 0}, {255, 1, 0}});
    pair.ConvertToYUV();
    EXPECT_EQ(pair.Plane1[0], -43);
}

TEST(ColourTest, OddWidthKeepsTheLastPixelsOwnChroma) {
    cImage image = RgbRow({{0, 0, 0}, {0, 0, 0}, {255, 0, 0}});
    image.ConvertToYUV();
    // Three pixels need (3 + 1) / 2 = 2 chroma samples; the second comes from pixel 2 alone, so it
    // is red's own -42 and 127.
    EXPECT_EQ(image.HalfWidth, 2);
    EXPECT_EQ(image.Plane1[1], -42);
    EXPECT_EQ(image.Plane2[1], 127);
}

TEST(ColourTest, ExtendedPrecisionDecidesTheTruncation) {
    cImage image = YuvRow({100}, {-33}, {-65});
    image.RenderRGB();
    EXPECT_EQ(PixelOf(image, 0), (Rgb{8, 157, 41}));
}

struct InterpolationCase {
    std::vector<int16_t> v;      // chroma V of the row (U is 0, Y is 100)
    std::vector<int16_t> chosen; // V each pixel is rendered with
};

class ChromaInterpolationTest : public testing::TestWithParam<InterpolationCase> {};

TEST_P(ChromaInterpolationTest, PixelsUseInterpolatedChroma) {
    const auto& c = GetParam();
    const size_t width = c.chosen.size();
    // Y is 100 and U is 0 for every pixel, so only the chosen V can make two renderings differ.
    // Each pixel is compared with a single pixel rendered from its expected V.
    cImage image =
        YuvRow(std::vector<int16_t>(width, 100), std::vector<int16_t>(c.v.size(), 0), c.v);
    image.RenderRGB();
    for (size_t i = 0; i < width; ++i) {
        cImage single = YuvRow({100}, {0}, {c.chosen[i]});
        single.RenderRGB();
        EXPECT_EQ(PixelOf(image, i), PixelOf(single, 0)) << "pixel " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, ChromaInterpolationTest,
                         testing::Values(InterpolationCase{{40}, {40}},
                                         InterpolationCase{{40}, {40, 40}},
                                         InterpolationCase{{40, -21}, {40, 9, -21, -21}},
                                         InterpolationCase{{40, -21, 60}, {40, 9, -21, 19, 60}}));

TEST(ColourTest, MonochromeRendersAsGreyPlus128) {
    cImage image;
    image.AllocateRGB(5, 1);
    image.Plane1.reset();
    image.Plane2.reset();
    image.Format = FORMAT_MONOCHROME;
    // Rendering adds 128 and clamps to 0..255: -200 → -72 → 0, -128 → 0, 0 → 128, 127 → 255, 200 →
    // 328 → 255.
    const int16_t samples[] = {-200, -128, 0, 127, 200};
    std::copy(std::begin(samples), std::end(samples), image.Plane0.get());

    cImage asYuv;
    // `image` itself is rendered below in its monochrome format, so only `asYuv` is converted.
    asYuv.Assign(image);
    asYuv.ConvertToYUV();
    EXPECT_EQ(asYuv.Format, FORMAT_YUV);
    EXPECT_EQ(asYuv.Plane0[4], 200);
    EXPECT_EQ(asYuv.Plane1[2], 0);

    image.RenderRGB();
    const Rgb expected[] = {
        {0, 0, 0}, {0, 0, 0}, {128, 128, 128}, {255, 255, 255}, {255, 255, 255}};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(PixelOf(image, i), expected[i]);

    // Taken as Y with zero chroma instead, nothing is added.
    asYuv.RenderRGB();
    EXPECT_EQ(PixelOf(asYuv, 2), (Rgb{0, 0, 0}));
    EXPECT_EQ(PixelOf(asYuv, 3), (Rgb{127, 127, 127}));
}

TEST(ColourTest, ConversionsOfTheirOwnTargetFormatChangeNothing) {
    cImage yuv = YuvRow({1, 2}, {3}, {4});
    // An unchanged Plane0 pointer shows that no new plane was made for a conversion to the format
    // already held.
    const int16_t* plane = yuv.Plane0.get();
    yuv.ConvertToYUV();
    EXPECT_EQ(yuv.Plane0.get(), plane);

    cImage rgb = RgbRow({{1, 2, 3}});
    plane = rgb.Plane0.get();
    rgb.RenderRGB();
    EXPECT_EQ(rgb.Plane0.get(), plane);
    EXPECT_EQ(PixelOf(rgb, 0), (Rgb{1, 2, 3}));
}

TEST(ColourTest, AssignConvertedGoesBothWaysAndLeavesTheSource) {
    cImage rgb = RgbRow({{255, 0, 0}, {0, 0, 255}, {128, 64, 32}});
    cImage yuv, back;
    yuv.AssignConverted(rgb);
    EXPECT_EQ(yuv.Format, FORMAT_YUV);
    EXPECT_EQ(yuv.HalfWidth, 2);
    EXPECT_EQ(rgb.Format, FORMAT_RGB);

    cImage expected;
    expected.Assign(rgb);
    expected.ConvertToYUV();
    // A mean squared error of 0 means every sample matches the in-place conversion.
    EXPECT_EQ(MeanSquaredError(expected, yuv), 0.0);

    back.AssignConverted(yuv);
    expected.RenderRGB();
    EXPECT_EQ(back.Format, FORMAT_RGB);
    EXPECT_EQ(MeanSquaredError(expected, back), 0.0);
}

TEST(ColourTest, AssignConvertedFromImageWithoutPlanesKeepsItsFormat) {
    cImage failed, target;
    // 2^30 × 2^30 samples per plane is meant to fail, leaving an image with sizes and format but
    // no planes.
    failed.AllocateRGB(1 << 30, 1 << 30);
    target.AllocateRGB(2, 2);
    target.AssignConverted(failed);
    // The target gives up its earlier planes, takes the source's sizes and stays RGB instead of
    // becoming YUV.
    EXPECT_EQ(target.Owned, 0);
    EXPECT_EQ(target.Format, FORMAT_RGB);
    EXPECT_EQ(target.Width, 1 << 30);
}

TEST(ColourTest, GreyPicturesSurviveTheRoundTrip) {
    cImage grey;
    grey.AllocateRGB(16, 16);
    for (size_t i = 0; i < 256; ++i)
        grey.Plane0[i] = grey.Plane1[i] = grey.Plane2[i] = int16_t(i);
    cImage round;
    round.AssignConverted(grey);
    round.RenderRGB();
    EXPECT_EQ(MeanSquaredError(grey, round), 0.0);
}

// The forward rule one pair of pixels at a time, as plainly as it reads: the reference for
// the vectorised rows.
void ReferenceForwardRow(const std::vector<int16_t>& r, const std::vector<int16_t>& g,
                         const std::vector<int16_t>& b, std::vector<int16_t>& y,
                         std::vector<int16_t>& u, std::vector<int16_t>& v) {
    const size_t width = r.size();
    y.assign(width, 0);
    u.assign((width + 1) / 2, 0);
    v.assign((width + 1) / 2, 0);
    auto blue = [&](size_t i) {
        // Samples are read as unsigned 16-bit, so -1 counts as 65535; 1000 × 65535 still fits in
        // int32_t, and dividing truncates toward zero before the result is cut to 16 bits.
        const int32_t R = uint16_t(r[i]), G = uint16_t(g[i]), B = uint16_t(b[i]);
        return static_cast<int16_t>((500 * B - 168 * R - 332 * G) / 1000);
    };
    auto red = [&](size_t i) {
        const int32_t R = uint16_t(r[i]), G = uint16_t(g[i]), B = uint16_t(b[i]);
        return static_cast<int16_t>((500 * R - 419 * G - 81 * B) / 1000);
    };
    for (size_t i = 0; i < width; ++i) {
        const int32_t R = uint16_t(r[i]), G = uint16_t(g[i]), B = uint16_t(b[i]);
        y[i] = static_cast<int16_t>((289 * R + 577 * G + 134 * B) / 1000);
    }
    for (size_t j = 0; j < width / 2; ++j) {
        // The pair's sum is cut to 16 bits before the arithmetic shift, which floors: -42 + -43 =
        // -85 gives -43.
        u[j] = static_cast<int16_t>(static_cast<int16_t>(blue(2 * j) + blue(2 * j + 1)) >> 1);
        v[j] = static_cast<int16_t>(static_cast<int16_t>(red(2 * j) + red(2 * j + 1)) >> 1);
    }
    // The odd last pixel keeps its own chroma, undivided.
    if (width % 2 == 1) {
        u.back() = blue(width - 1);
        v.back() = red(width - 1);
    }
}

// Random rows over the whole 16-bit range, of widths around the blocks of the fast rows.
TEST(ColourTest, ForwardRowsMatchTheReference) {
    // The fixed seed makes every run draw the same rows.
    std::mt19937 random(77);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    for (int32_t width : {1, 2, 3, 255, 256, 257, 512, 515, 1001}) {
        std::vector<int16_t> r(static_cast<size_t>(width)), g(r.size()), b(r.size());
        for (size_t i = 0; i < r.size(); ++i) {
            r[i] = static_cast<int16_t>(sample(random));
            g[i] = static_cast<int16_t>(sample(random));
            b[i] = static_cast<int16_t>(sample(random));
        }
        std::vector<int16_t> y, u, v, fy(r.size()), fu((r.size() + 1) / 2), fv(fu.size());
        ReferenceForwardRow(r, g, b, y, u, v);
        // The fast row writes `width` Y samples and (width + 1) / 2 of each chroma into the
        // presized buffers.
        ForwardRow(r.data(), g.data(), b.data(), width, fy.data(), fu.data(), fv.data());
        EXPECT_EQ(fy, y) << width;
        EXPECT_EQ(fu, u) << width;
        EXPECT_EQ(fv, v) << width;
    }
}

// Converting in place, into planes that are kept from one conversion to the next, gives what
// converting into new planes gives.
TEST(ColourTest, ConversionsInPlaceMatchConversionsIntoNewPlanes) {
    std::mt19937 random(78);
    std::uniform_int_distribution<int> sample(0, 255);
    // Declared outside the loop, so each size converts into the planes left from the size before.
    cImage image;
    // The sizes include odd widths, a width of 1 and a height of 1.
    for (auto [width, height] : {std::pair{7, 5}, {8, 3}, {1, 4}, {33, 9}, {6, 1}}) {
        cImage rgb;
        rgb.AllocateRGB(width, height);
        for (int p = 0; p < 3; ++p)
            for (int64_t i = 0; i < rgb.PlaneSamples(); ++i)
                rgb.PlanePointer(p)[i] = static_cast<int16_t>(sample(random));
        cImage yuv, rendered;
        yuv.AssignConverted(rgb);
        rendered.AssignConverted(yuv);

        // The image is set from the RGB source and then converted in place, while `yuv` and
        // `rendered` are made into fresh images.
        image.Assign(rgb);
        image.ConvertToYUV();
        EXPECT_EQ(image.Format, FORMAT_YUV);
        EXPECT_EQ(MeanSquaredError(yuv, image), 0.0) << width << " x " << height;
        image.RenderRGB();
        EXPECT_EQ(image.Format, FORMAT_RGB);
        EXPECT_EQ(MeanSquaredError(rendered, image), 0.0) << width << " x " << height;
    }
}

} // namespace
