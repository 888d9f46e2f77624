// A YUV picture at one byte a sample: which pictures it holds, and its error measure against
// what MeanSquaredError gives for the same samples in 16-bit planes.
#include "image/YuvBytes.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// A YUV picture of `width` x `height` whose samples follow a pattern of `seed`.
void Pattern(cImage& yuv, int32_t width, int32_t height, int32_t seed, int32_t spread) {
    // The picture must own its planes before PlanePointer writes into them.
    yuv.AllocateYUV(width, height);
    ASSERT_EQ(yuv.Owned, 1);
    // The state runs on across all three planes without restarting, so one seed always gives the
    // same picture, sample for sample.
    uint32_t state = uint32_t(seed);
    for (int p = 0; p < 3; ++p)
        for (int64_t i = 0; i < yuv.PlaneSize(p); ++i) {
            state = state * 1103515245u + 12345u;
            // Bits 16 and up of the state, taken modulo spread, give 0 to spread - 1, so spread
            // 255 gives 0 to 254.
            const auto value = static_cast<int32_t>((state >> 16) % uint32_t(spread));
            // Chroma is centred on zero by subtracting spread / 2. Spread 255 gives -127 to 127,
            // inside the ranges the next test finds Fits taking, while spread 20000 gives -10000
            // to 9999.
            yuv.PlanePointer(p)[i] = static_cast<int16_t>(p == 0 ? value : value - spread / 2);
        }
}

TEST(YuvBytesTest, HoldsExactlyTheSamplesOfA24BitPicture) {
    cImage rgb;
    rgb.AllocateRGB(4, 3);
    std::fill_n(rgb.Plane0.get(), 12, int16_t(255));
    std::fill_n(rgb.Plane1.get(), 12, int16_t(0));
    std::fill_n(rgb.Plane2.get(), 12, int16_t(255));
    // Samples of 255, 0 and 255 each fit in a byte, yet Fits refuses the picture until
    // ConvertToYUV has made it YUV.
    EXPECT_FALSE(cYuvBytes::Fits(rgb));
    rgb.ConvertToYUV();
    EXPECT_TRUE(cYuvBytes::Fits(rgb));

    // Each case puts one sample at an edge of its plane's range: 0 to 255 for plane 0, down to
    // -128 for plane 1 and up to 127 for plane 2.
    const struct {
        int plane;
        int16_t sample;
        bool fits;
    } cases[] = {{0, 255, true},   {0, 256, false}, {0, -1, false}, {1, -128, true},
                 {1, -129, false}, {2, 127, true},  {2, 128, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "plane " << c.plane << ", sample " << c.sample);
        cImage yuv;
        yuv.Assign(rgb);
        // Only the plane's last sample changes, so one sample out of range must be enough to
        // refuse the picture.
        yuv.PlanePointer(c.plane)[yuv.PlaneSize(c.plane) - 1] = c.sample;
        EXPECT_EQ(cYuvBytes::Fits(yuv), c.fits);
    }
}

TEST(YuvBytesTest, MeasuresAsTheSixteenBitPlanesDoToTheBit) {
    for (const auto& [width, height] : {std::pair{1, 1}, std::pair{7, 5}, std::pair{64, 33}}) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        cImage reference, decoded;
        Pattern(reference, width, height, 7, 255);
        // Decoded samples reach far beyond a byte, as a decoder's may.
        Pattern(decoded, width, height, 11, 20000);
        cYuvBytes bytes;
        ASSERT_TRUE(cYuvBytes::Fits(reference));
        ASSERT_TRUE(bytes.Assign(reference));
        // Doubles are compared with EXPECT_EQ: the byte form must give the very same value, not a
        // near one.
        EXPECT_EQ(MeanSquaredError(bytes, decoded), MeanSquaredError(reference, decoded));
        EXPECT_EQ(MeanSquaredError(bytes, reference), 0.0);
        cImage back;
        ASSERT_TRUE(bytes.ToImage(back));
        EXPECT_EQ(back.Format, FORMAT_YUV);
        EXPECT_EQ(MeanSquaredError(reference, back), 0.0);

        // Set row by row, it holds the same.
        cYuvBytes rows;
        ASSERT_TRUE(rows.Allocate(width, height));
        // Luma rows are width samples apart and chroma rows HalfWidth apart. Each SetRow call
        // fills row r of all three planes.
        for (int32_t r = 0; r < height; ++r)
            rows.SetRow(r, reference.Plane0.get() + int64_t(r) * width,
                        reference.Plane1.get() + int64_t(r) * reference.HalfWidth,
                        reference.Plane2.get() + int64_t(r) * reference.HalfWidth);
        EXPECT_EQ(MeanSquaredError(rows, decoded), MeanSquaredError(reference, decoded));
    }
}

TEST(YuvBytesTest, MismatchedPicturesMeasureAsHuge) {
    cImage reference, other;
    Pattern(reference, 6, 4, 3, 255);
    cYuvBytes bytes, empty;
    ASSERT_TRUE(bytes.Assign(reference));
    Pattern(other, 6, 5, 3, 255);
    // Height 5 against 4 gives 1e20 rather than a measure of the overlap, and the same size in RGB
    // format does too.
    EXPECT_EQ(MeanSquaredError(bytes, other), 1e20);
    other.AllocateRGB(6, 4);
    EXPECT_EQ(MeanSquaredError(bytes, other), 1e20);
    EXPECT_EQ(MeanSquaredError(empty, reference), 1e20);
}

} // namespace
