// Planar image: allocation, copying, scaling and the error measure.
#include "image/Image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Copies PlaneSize samples of one plane into a vector, so that a whole plane can be compared in
// one EXPECT_EQ.
std::vector<int16_t> Samples(const cImage& image, int plane) {
    const int16_t* p = image.PlanePointer(plane);
    return std::vector<int16_t>(p, p + image.PlaneSize(plane));
}

// If the value count differs from the plane's size, the ASSERT fails the test and returns from
// this helper before any copy.
void Fill(cImage& image, int plane, const std::vector<int16_t>& values) {
    ASSERT_EQ(int64_t(values.size()), image.PlaneSize(plane));
    std::copy(values.begin(), values.end(), image.PlanePointer(plane));
}

TEST(ImageTest, NewImageIsEmpty) {
    cImage image;
    EXPECT_EQ(image.Plane0, nullptr);
    // Width, HalfWidth, Height, Format and Owned are ORed together, so one check shows that every
    // field is zero.
    EXPECT_EQ(image.Width | image.HalfWidth | image.Height | image.Format | image.Owned, 0);
}

TEST(ImageTest, AllocateYuvOfOddWidthHalvesChromaRoundingUp) {
    cImage image;
    // A width of 5 gives HalfWidth (5 + 1) / 2 = 3. The chroma planes then hold 3 × 3 = 9 samples
    // and the luma plane 5 × 3 = 15.
    image.AllocateYUV(5, 3);
    EXPECT_EQ(image.Owned, 1);
    EXPECT_EQ(image.Format, FORMAT_YUV);
    EXPECT_EQ(image.HalfWidth, 3);
    EXPECT_EQ(image.PlaneSize(0), 15);
    EXPECT_EQ(image.PlaneSize(1), 9);
    EXPECT_EQ(image.PlaneSize(2), 9);
}

TEST(ImageTest, FailedAllocationLeavesNoPlanesButKeepsSizes) {
    cImage image;
    image.AllocateRGB(4, 4);
    // The test expects this huge request to fail. Even after a good 4 by 4 allocation, all planes
    // must be gone and Owned must be 0, while the format, the width and HalfWidth (1 << 29) keep
    // the values that were asked for.
    image.AllocateRGB(1 << 30, 1 << 30);
    EXPECT_EQ(image.Owned, 0);
    EXPECT_EQ(image.Plane0, nullptr);
    EXPECT_EQ(image.Plane1, nullptr);
    EXPECT_EQ(image.Plane2, nullptr);
    EXPECT_EQ(image.Format, FORMAT_RGB);
    EXPECT_EQ(image.Width, 1 << 30);
    EXPECT_EQ(image.HalfWidth, 1 << 29);

    // A negative width must also end with no owned planes.
    image.AllocateYUV(-1, 3);
    EXPECT_EQ(image.Owned, 0);
}

TEST(ImageTest, AllocateReplacesPlanesOfAnyFormat) {
    cImage image;
    image.AllocateYUV(3, 2);
    // The second allocation changes the format, so plane 1 is sized for RGB (2 × 2 = 4) rather
    // than for YUV chroma (1 × 2 = 2).
    image.AllocateRGB(2, 2);
    EXPECT_EQ(image.Format, FORMAT_RGB);
    EXPECT_EQ(image.PlaneSize(1), 4);
}

TEST(ImageTest, AssignToItselfChangesNothing) {
    cImage image;
    image.AllocateRGB(2, 1);
    Fill(image, 0, {1, 2});
    const int16_t* before = image.Plane0.get();
    // Assigning an image to itself must keep the same buffer, not free it and copy from freed
    // memory.
    image.Assign(image);
    EXPECT_EQ(image.Plane0.get(), before);
    EXPECT_EQ(Samples(image, 0), (std::vector<int16_t>{1, 2}));
}

TEST(ImageTest, AssignCopiesDeeply) {
    cImage a, b;
    a.AllocateYUV(3, 1);
    Fill(a, 0, {1, 2, 3});
    Fill(a, 1, {-4, 5});
    Fill(a, 2, {6, -7});
    // The target starts as a larger RGB image, so Assign has to replace its format and sizes.
    // Changing a afterwards shows that b keeps its own samples.
    b.AllocateRGB(9, 9);
    b.Assign(a);
    a.Plane0[0] = 99;
    EXPECT_EQ(b.Format, FORMAT_YUV);
    EXPECT_EQ(b.Owned, 1);
    EXPECT_EQ(Samples(b, 0), (std::vector<int16_t>{1, 2, 3}));
    EXPECT_EQ(Samples(b, 1), (std::vector<int16_t>{-4, 5}));
    EXPECT_EQ(Samples(b, 2), (std::vector<int16_t>{6, -7}));
}

TEST(ImageTest, AssignFromImageWithoutPlanesCarriesFormatAndSizes) {
    cImage failed, copy;
    failed.AllocateYUV(1 << 30, 1 << 30);
    copy.AllocateRGB(2, 2);
    copy.Assign(failed);
    EXPECT_EQ(copy.Owned, 0);
    EXPECT_EQ(copy.Plane0, nullptr);
    EXPECT_EQ(copy.Format, FORMAT_YUV);
    EXPECT_EQ(copy.Width, 1 << 30);
    EXPECT_EQ(copy.HalfWidth, 1 << 29);
    EXPECT_EQ(copy.Height, 1 << 30);
}

TEST(ImageTest, AssignFromMonochromeAllocatesOnePlane) {
    cImage grey, copy;
    grey.AllocateRGB(2, 1);
    // A monochrome image is made by hand, by dropping planes 1 and 2 and setting the format.
    // Assign must then allocate and copy only plane 0.
    grey.Plane1.reset();
    grey.Plane2.reset();
    grey.Format = FORMAT_MONOCHROME;
    Fill(grey, 0, {-5, 7});
    copy.Assign(grey);
    EXPECT_EQ(copy.Owned, 1);
    EXPECT_EQ(Samples(copy, 0), (std::vector<int16_t>{-5, 7}));
    EXPECT_EQ(copy.Plane1, nullptr);
    EXPECT_EQ(copy.Plane2, nullptr);
}

TEST(ImageTest, ClearZeroesEveryPlaneOfTheFormat) {
    cImage image;
    image.AllocateYUV(3, 2);
    // Only the chroma plane is filled with nonzero values, so Clear is checked on a plane beyond
    // plane 0.
    Fill(image, 1, {1, 2, 3, 4});
    image.Clear();
    for (int p = 0; p < 3; ++p)
        for (int16_t s : Samples(image, p))
            EXPECT_EQ(s, 0);
}

struct ShiftCase {
    int32_t format;
    std::vector<int16_t> down; // after ShiftDown(1) of -3, -1, 1, 3
};

class ShiftDownTest : public testing::TestWithParam<ShiftCase> {};

TEST_P(ShiftDownTest, RoundsAsTheFormatSays) {
    cImage image;
    if (GetParam().format == FORMAT_RGB)
        image.AllocateRGB(4, 1);
    else
        image.AllocateYUV(4, 1);
    Fill(image, 0, {-3, -1, 1, 3});
    image.ShiftDown(1);
    EXPECT_EQ(Samples(image, 0), GetParam().down);
}

// YUV shifts the magnitude and keeps the sign, rounding toward zero: -3 becomes -(3 >> 1) = -1,
// and -1 becomes 0. RGB uses an arithmetic shift, which floors: -3 becomes -2, and -1 stays -1.
INSTANTIATE_TEST_SUITE_P(Formats, ShiftDownTest,
                         testing::Values(ShiftCase{FORMAT_YUV, {-1, 0, 0, 1}},
                                         ShiftCase{FORMAT_RGB, {-2, -1, 0, 1}}));

// Results wrap to 16 bits: 16384 × 2 = 32768 becomes -32768, and -16385 × 2 = -32770 becomes
// 32766.
TEST(ImageTest, ShiftUpWrapsToSixteenBits) {
    cImage image;
    image.AllocateYUV(3, 1);
    Fill(image, 0, {16384, -3, 100});
    Fill(image, 1, {-16385, 1});
    image.ShiftUp(1);
    EXPECT_EQ(Samples(image, 0), (std::vector<int16_t>{-32768, -6, 200}));
    EXPECT_EQ(Samples(image, 1), (std::vector<int16_t>{32766, 2}));
}

// Every 16-bit sample, shifted by every count, against the rules one sample at a time.
TEST(ImageTest, ShiftsMatchTheirRulesOverTheWhole16BitRange) {
    // One row 65536 wide holds every 16-bit value once. It is allocated as RGB and then given the
    // format under test, since only plane 0 is checked.
    for (int32_t format : {FORMAT_YUV, FORMAT_RGB}) {
        for (const int n : {0, 1, 2, 7, 15, 16, 40}) {
            cImage down, up;
            down.AllocateRGB(65536, 1);
            down.Format = format;
            for (size_t i = 0; i < 65536; ++i)
                down.Plane0[i] = static_cast<int16_t>(int32_t(i) - 32768);
            up.Assign(down);
            down.ShiftDown(uint8_t(n));
            up.ShiftUp(uint8_t(n));
            // Counts above 16 are expected to act as 16. Shifting down then gives 0, or -1 for
            // negative RGB samples. Shifting up gives x × 65536, which wraps to 0.
            const int shift = std::min(n, 16);
            for (size_t i = 0; i < 65536; ++i) {
                const int32_t x = int32_t(i) - 32768;
                const int32_t magnitude = (x < 0 ? -x : x) >> shift;
                const int32_t expectedDown =
                    format == FORMAT_YUV ? (x < 0 ? -magnitude : magnitude) : x >> shift;
                ASSERT_EQ(down.Plane0[i], static_cast<int16_t>(expectedDown))
                    << x << " >> " << int(n) << ", format " << format;
                ASSERT_EQ(up.Plane0[i], static_cast<int16_t>(x * (1 << shift)))
                    << x << " << " << int(n);
            }
        }
    }
}

TEST(ImageTest, ShiftDownThenUpOfYuvKeepsEvenSamples) {
    cImage image;
    image.AllocateYUV(2, 1);
    // The extremes survive when even: -32768 shifts down to -16384 and back up to -32768, and
    // 32766 goes to 16383 and back.
    Fill(image, 0, {-32768, 32766});
    Fill(image, 1, {-254});
    Fill(image, 2, {254});
    image.ShiftDown(1);
    image.ShiftUp(1);
    EXPECT_EQ(Samples(image, 0), (std::vector<int16_t>{-32768, 32766}));
    EXPECT_EQ(Samples(image, 1), (std::vector<int16_t>{-254}));
}

TEST(ErrorMeasureTest, IdenticalImagesHaveNoError) {
    cImage a, b;
    a.AllocateRGB(2, 2);
    for (int p = 0; p < 3; ++p)
        Fill(a, p, {1, 2, 3, 4});
    b.Assign(a);
    // Identical images give an MSE of exactly 0, and PsnrFromMse maps 0 to the fixed value 1000
    // rather than to infinity.
    EXPECT_EQ(MeanSquaredError(a, b), 0.0);
    EXPECT_EQ(PsnrFromMse(0.0), 1000.0);
}

TEST(ErrorMeasureTest, MismatchedImagesMeasureAsHuge) {
    cImage a, b, empty1, empty2;
    a.AllocateRGB(2, 2);
    b.AllocateYUV(2, 2);
    // A mismatch in format, height or width, or two empty images, all measure as 1e20. That gives
    // a PSNR of 10·log10(255² / 1e20) ≈ -151.87.
    EXPECT_EQ(MeanSquaredError(a, b), 1e20);
    b.AllocateRGB(2, 3);
    EXPECT_EQ(MeanSquaredError(a, b), 1e20);
    b.AllocateRGB(3, 2);
    EXPECT_EQ(MeanSquaredError(a, b), 1e20);
    EXPECT_EQ(MeanSquaredError(empty1, empty2), 1e20);
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", PsnrFromMse(1e20));
    EXPECT_STREQ(text, "-151.87");
}

TEST(ErrorMeasureTest, RgbDividesByThreeSamplesPerPixel) {
    cImage a, b;
    a.AllocateRGB(2, 1);
    for (int p = 0; p < 3; ++p)
        Fill(a, p, {10, 20});
    b.Assign(a);
    b.Plane1[1] = 21;
    // One sample differs by 1 out of 2 pixels × 3 planes = 6 samples, so the MSE is 1/6. The PSNR
    // is then 10·log10(65025 × 6) ≈ 55.91.
    EXPECT_DOUBLE_EQ(MeanSquaredError(a, b), 1.0 / 6.0);
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", PsnrFromMse(1.0 / 6.0));
    EXPECT_STREQ(text, "55.91");
}

// The squared luma differences sum to 3, and those of U and V to 2 each, for 7 in all. That total
// is divided by 2 × 3 pixels = 6, not by the 7 samples that exist.
TEST(ErrorMeasureTest, YuvOfOddWidthSumsAllChromaButDividesByTwicePixels) {
    cImage a, b;
    a.AllocateYUV(3, 1);
    Fill(a, 0, {1, 2, 3});
    Fill(a, 1, {4, 5});
    Fill(a, 2, {6, 7});
    b.AllocateYUV(3, 1);
    Fill(b, 0, {2, 1, 4});
    Fill(b, 1, {3, 6});
    Fill(b, 2, {5, 8});
    EXPECT_DOUBLE_EQ(MeanSquaredError(a, b), 7.0 / 6.0);
}

} // namespace
