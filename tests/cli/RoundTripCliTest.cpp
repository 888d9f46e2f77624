// roundtrip: the caption of the colour round trip, as the desktop program computes it.
#include "CliRun.h"
#include "shell/Commands.h"

namespace {

// Runs once for each picture path given below.
class RoundTripCliTest : public CliTest, public testing::WithParamInterface<const char*> {};

TEST_P(RoundTripCliTest, PrintsTheSharedCaption) {
    const QString picture = QString::fromLatin1(GetParam());
    // The shell's own RoundTrip on the loaded picture gives the caption the CLI must print,
    // followed by a newline.
    const auto page = RoundTrip(RgbPictureOf(LoadPicture(picture)), "");
    ASSERT_TRUE(page);
    const std::string* caption = &page->Caption;

    const CliRun run = Run({QStringLiteral("roundtrip"), picture});
    EXPECT_EQ(run.Status, 0) << run;
    EXPECT_EQ(run.Out.toStdString(), *caption + "\n");
    EXPECT_TRUE(run.Err.isEmpty()) << run;
}

// 9 x 7 pictures in three pixel formats, then 1 x 1, one-column and one-row pictures, and a
// picture from the assets.
INSTANTIATE_TEST_SUITE_P(Fixtures, RoundTripCliTest,
                         testing::Values(WAVELET_TEST_DATA "/rgb9x7_24bit.bmp",
                                         WAVELET_TEST_DATA "/rgb9x7_8bit_palette.bmp",
                                         WAVELET_TEST_DATA "/rgb9x7_32bit.bmp",
                                         WAVELET_TEST_DATA "/px1x1_24bit.bmp",
                                         WAVELET_TEST_DATA "/col1x5_24bit.bmp",
                                         WAVELET_TEST_DATA "/row5x1_24bit.bmp",
                                         WAVELET_ASSETS "/zelp.bmp"));

TEST_F(CliTest, RoundTripOfAGreyPictureLosesNothing) {
    const CliRun run = Run({QStringLiteral("roundtrip"), kData + "grey16x16_24bit.bmp"});
    EXPECT_EQ(run.Status, 0) << run;
    // A grey picture loses nothing in YUV: RMSE prints 0.00 and PSNR 1000.00.
    EXPECT_EQ(run.Out, "[YUV]: RMSE = 0.00, PSNR = 1000.00\n");
}

TEST_F(CliTest, RoundTripReadsAnyFormatQtReads) {
    const QString png = Path(QStringLiteral("picture.png"));
    // The same pixels saved as PNG must print the very caption the BMP prints.
    ASSERT_TRUE(QImage(kData + "rgb9x7_24bit.bmp").save(png));
    const CliRun fromBmp = Run({QStringLiteral("roundtrip"), kData + "rgb9x7_24bit.bmp"});
    const CliRun fromPng = Run({QStringLiteral("roundtrip"), png});
    EXPECT_EQ(fromPng.Status, 0) << fromPng;
    EXPECT_EQ(fromPng.Out, fromBmp.Out);
}

} // namespace
