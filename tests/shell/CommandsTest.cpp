// The commands' steps: the colour round trip, the ratios a target implies, and decoding a
// stream file.
#include "shell/Commands.h"
#include "shell/Picture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

const QString kData = QStringLiteral(WAVELET_TEST_DATA "/");

TEST(RoundTripTest, GreyPictureHasNoLossAndEmptyPictureNoCaption) {
    const auto grey = RoundTrip(RgbPictureOf(LoadPicture(kData + "grey16x16_24bit.bmp")), "g");
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->Caption, "[YUV]: RMSE = 0.00, PSNR = 1000.00");
    // Large enough for the SSIM window, too small for the five scales of MS-SSIM.
    EXPECT_EQ(grey->Measured->SsimRgb, 1.0);
    EXPECT_EQ(grey->Measured->MsSsimY, std::nullopt);
    EXPECT_EQ(grey->Tip.front(), "Picture: g");
    EXPECT_EQ(grey->Figures, "PSNR: RGB 1000.00 dB; SSIM: RGB 1.0000");

    EXPECT_EQ(RoundTrip(RgbPicture(), "e"), std::nullopt);
    RgbPicture empty;
    empty.Resize(0, 5);
    EXPECT_EQ(RoundTrip(empty, "e"), std::nullopt);
}

// The ratios follow from the target alone: a bpp target gives pixels * bpp / 8 bytes (whole
// bytes, rounded down), the RGB ratio is the whole number 2 * pixels / bytes (halved for luma
// only), and the YUV ratio is two thirds of it.
TEST(CheckCompressTest, ATargetInBitsPerPixelMustBePositive) {
    const std::pair<double, const char*> cases[] = {
        {-1.0, "The target in bits per pixel must be positive, not -1."},
        {-0.25, "The target in bits per pixel must be positive, not -0.25."},
        {0.0, "The target in bits per pixel must be positive, not 0."},
        // Positive, but no float: the codec would read it as no target in bits per pixel.
        {1e-60, "The target in bits per pixel gives no bytes to compress into."},
        {0.1, ""},
    };
    for (const auto& [bpp, message] : cases) {
        CompressTarget target;
        target.Bpp = bpp;
        EXPECT_EQ(CheckCompress(target, 512, 512), message) << bpp;
    }
}

TEST(RatiosTest, FollowFromTheTargetAtTwoBytesPerPixel) {
    struct Case {
        bool byBytes;
        double bpp;
        int32_t bytes;
        bool color;
        int64_t pixels;
        const char* label;
        double rgb;
        double yuv;
    };
    const Case cases[] = {
        // 512 x 512 at 0.1 bpp: 3276.8 bytes, 524288 / 3276 = 160.
        {false, 0.1, 2000, true, 262144, "3276 bytes", 160, 106.66666666666666},
        {false, 0.1, 2000, false, 262144, "3276 bytes", 80, 53.33333333333333},
        // 2000 bytes are 16000 / 262144 = 0.06103515625 bpp; 524288 / 2000 = 262.
        {true, 0.1, 2000, true, 262144, "0.0610 bpp", 262, 174.66666666666666},
        {true, 0.1, 2000, false, 262144, "0.0610 bpp", 131, 87.33333333333333},
        // More bytes than 2 per pixel: the whole-number ratio is 0.
        {true, 0.1, 600000, true, 262144, "18.3105 bpp", 0, 0},
        // 9 x 7 at 2.5 bpp: 19.6875 bytes, 126 / 19 = 6; two thirds of 6 rounds to 4 exactly.
        {false, 2.5, 0, true, 63, "19 bytes", 6, 4},
        {false, 16, 0, false, 63, "126 bytes", 0.5, 0.3333333333333333},
        // 13 bytes are 104 / 63 = 1.65079... bpp; 126 / 13 = 9.
        {true, 0, 13, true, 63, "1.6508 bpp", 9, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CompressTarget target;
        target.ByBytes = c.byBytes;
        target.Bpp = c.bpp;
        target.Bytes = c.bytes;
        target.Color = c.color;
        const Ratios ratios = ComputeRatios(target, c.pixels);
        EXPECT_EQ(ratios.Label, c.label);
        EXPECT_EQ(ratios.Rgb, c.rgb);
        EXPECT_EQ(ratios.Yuv, c.yuv);
    }
}

class DecodeStreamFileTest : public testing::Test {
  protected:
    // QDir cannot name what is not UTF-8: the folder is removed by its bytes.
    ~DecodeStreamFileTest() override {
        std::error_code ignored;
        std::filesystem::remove_all(QFile::encodeName(folder_.path()).toStdString(), ignored);
    }

    std::string Path(const char* name) const { return folder_.filePath(name).toStdString(); }

    // The stream file of the 9 x 7 fixture at 16 bpp, and the picture its compression decoded.
    std::string Compressed(bool color, cImage& decoded) const {
        CompressTarget target;
        target.Bpp = 16;
        target.Color = color;
        const std::string stream = Path("whole.bin");
        CompressOutcome outcome =
            CompressPicture(RgbPictureOf(LoadPicture(kData + "rgb9x7_24bit.bmp")), target, stream);
        EXPECT_TRUE(outcome.StreamError.empty()) << outcome.StreamError;
        decoded = std::move(outcome.Decoded);
        return stream;
    }

    static std::string RefusalOf(const std::string& path) { return RefusalOfCapped(path); }
    static std::string RefusalOfCapped(const std::string& path,
                                       int64_t maxPixels = kMaxPictureSamples) {
        try {
            DecodeStreamFile(path, maxPixels);
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return {};
    }

  private:
    QTemporaryDir folder_;
};

TEST_F(DecodeStreamFileTest, DecodesTheStreamThatCompressWrote) {
    for (bool color : {true, false}) {
        SCOPED_TRACE(color);
        cImage expected;
        const std::string stream = Compressed(color, expected);
        DecodedStream decoded = DecodeStreamFile(stream);
        EXPECT_EQ(decoded.Picture.Format, FORMAT_YUV);
        EXPECT_EQ(decoded.Picture.Width, 9);
        EXPECT_EQ(decoded.Picture.Height, 7);
        EXPECT_EQ(PictureFromImage(decoded.Picture), PictureFromImage(expected));
        // The header's fields as the Compress command fixes them; the targets are not stored.
        EXPECT_EQ(decoded.Params.Color, color ? 1 : 0);
        EXPECT_EQ(decoded.Params.ChromaShift, 0);
        EXPECT_EQ(decoded.Params.Levels, 5);
        EXPECT_EQ(decoded.Params.SigLimit, 1);
        EXPECT_EQ(decoded.Params.Partition, 0);
        EXPECT_EQ(decoded.Params.Bpp, 0.0f);
        EXPECT_EQ(decoded.Params.Bytes, 0);
    }
}

// A stream file's page measured against the picture it was coded from has the Compress
// caption and measure, in colour and in grey; against a picture of another size, or none, it
// is captioned with the file's name and not measured. A file cut short says so in its note.
TEST_F(DecodeStreamFileTest, StreamPageIsMeasuredAsCompressMeasures) {
    const RgbPicture original = RgbPictureOf(LoadPicture(kData + "rgb9x7_24bit.bmp"));
    for (bool color : {true, false}) {
        SCOPED_TRACE(color);
        CompressTarget target;
        target.Bpp = 4;
        target.Color = color;
        const CompressOutcome outcome = CompressPicture(original, target, Path("whole.bin"));
        const PageResult page = OpenStreamPage(Path("whole.bin"), original);
        EXPECT_EQ(page.Caption, outcome.Caption);
        ASSERT_TRUE(page.Measured);
        EXPECT_EQ(page.Measured->MseYuv, outcome.Measured.MseYuv);
        EXPECT_EQ(page.Measured->MseRgb, outcome.Measured.MseRgb);
        EXPECT_EQ(page.Measured->MseY, outcome.Measured.MseY);
        EXPECT_EQ(page.Note, "");
        EXPECT_EQ(page.Tip.at(2), color ? "Color: 1 (Y, U and V)" : "Color: 0 (Y only)");

        for (const RgbPicture& other :
             {RgbPictureOf(LoadPicture(kData + "grey16x16_24bit.bmp")), RgbPicture()}) {
            const PageResult alone = OpenStreamPage(Path("whole.bin"), other);
            EXPECT_EQ(alone.Caption, "[Compressed]: whole.bin");
            EXPECT_EQ(alone.Measured, std::nullopt);
        }
    }
    std::filesystem::resize_file(Path("whole.bin"), 20);
    const PageResult cut = OpenStreamPage(Path("whole.bin"), original);
    EXPECT_NE(cut.Note.find("is truncated"), std::string::npos) << cut.Note;
    EXPECT_EQ(cut.Tip.back(), cut.Note);
}

TEST_F(DecodeStreamFileTest, RefusesWhatHoldsNoPictureNamingTheFile) {
    cImage unused;
    QFile good(QString::fromStdString(Compressed(true, unused)));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray whole = good.readAll();
    // The stream with its header's width (low half of word 1) and height (high half of word 2)
    // replaced.
    auto resized = [&](uint16_t width, uint16_t height) {
        QByteArray bytes = whole;
        qToLittleEndian(width, bytes.data() + 4);
        qToLittleEndian(height, bytes.data() + 10);
        return bytes;
    };
    struct Case {
        const char* file;
        std::optional<QByteArray> bytes; // nothing: a folder
        const char* says;                // after "Cannot ... the stream file "<path>": "
    };
    const Case cases[] = {
        {"empty.bin", QByteArray(),
         "it holds 0 whole words, fewer than the 4 of a stream's header."},
        {"short.bin", whole.left(15),
         "it holds 3 whole words, fewer than the 4 of a stream's header."},
        {"folder.bin", std::nullopt, "it is a folder."},
        {"huge.bin", resized(65535, 65535),
         "The stream describes a 65535 x 65535 picture, more than the 268435456 samples "
         "(16384 x 16384) a stream may hold."},
        {"none.bin", resized(0, 7), "The stream describes a 0 x 7 picture, which has no pixels."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = Path(c.file);
        if (c.bytes) {
            QFile file(QString::fromStdString(path));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(*c.bytes), c.bytes->size());
        } else {
            ASSERT_TRUE(QDir().mkdir(QString::fromStdString(path)));
        }
        const std::string verb = c.bytes ? "Cannot decode" : "Cannot read";
        EXPECT_EQ(RefusalOf(path), verb + " the stream file \"" + path + "\": " + c.says);
    }
    EXPECT_EQ(RefusalOf(Path("missing.bin")), "Cannot read the stream file \"" +
                                                  Path("missing.bin") +
                                                  "\": No such file or directory.");
}

// Only regular files are read: a pipe would hang the reader and a device never end.
TEST_F(DecodeStreamFileTest, RefusesWhatIsNotARegularFile) {
    const std::string pipe = Path("pipe.bin");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(RefusalOf(pipe), "Cannot read the stream file \"" + pipe + "\": it is a named pipe.");
    EXPECT_EQ(RefusalOf("/dev/zero"), "Cannot read the stream file \"/dev/zero\": it is a device.");
    // Checked by the name's bytes, which need not be UTF-8, and shown escaped.
    const std::string named = Path("pipe") + "\xFF\n.bin";
    ASSERT_EQ(mkfifo(named.c_str(), 0600), 0);
    EXPECT_EQ(RefusalOf(named), "Cannot read the stream file \"" + Path("pipe") +
                                    "\\xFF\\n.bin\": it is a named pipe.");
}

TEST_F(DecodeStreamFileTest, ReadsAFileByItsNamesBytes) {
    cImage expected;
    const std::string named = Path("s") + "\xFF.bin";
    ASSERT_EQ(std::rename(Compressed(true, expected).c_str(), named.c_str()), 0);
    const DecodedStream decoded = DecodeStreamFile(named);
    EXPECT_EQ(PictureFromImage(decoded.Picture), PictureFromImage(expected));
}

// A cut file decodes from what it holds and says so; a cap refuses larger pictures.
TEST_F(DecodeStreamFileTest, CutFilesSaySoAndTheCapRefusesLargerPictures) {
    cImage unused;
    const std::string path = Compressed(true, unused);
    EXPECT_EQ(DecodeStreamFile(path).Truncated, "");
    EXPECT_EQ(DecodeStreamFile(path, 63).Picture.Width, 9);
    EXPECT_NE(RefusalOfCapped(path, 62).find("more than the 62 pixels allowed for decoding"),
              std::string::npos);

    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const qint64 words = file.size() / 4;
    ASSERT_TRUE(file.resize(4 * (words - 2)));
    file.close();
    const DecodedStream cut = DecodeStreamFile(path);
    EXPECT_EQ(cut.Picture.Width, 9);
    EXPECT_EQ(cut.Truncated, "The stream file \"" + path + "\" is truncated: it holds " +
                                 std::to_string(words - 2) + " of its " + std::to_string(words) +
                                 " words; the picture is decoded from those.");
}

// Words after those that word 0 counts are not read: the file decodes as its stream alone,
// and the result and the stream page say so in one sentence; a prefix asked for does not.
TEST_F(DecodeStreamFileTest, WordsAfterTheStreamAreNotReadAndSaidSo) {
    cImage unused;
    const std::string path = Compressed(true, unused);
    const DecodedStream alone = DecodeStreamFile(path);
    const RgbPicture original = RgbPictureOf(LoadPicture(kData + "rgb9x7_24bit.bmp"));
    const PageResult alonePage = OpenStreamPage(path, original);
    const int64_t words = int64_t(std::filesystem::file_size(path) / 4);
    {
        std::ofstream more(path, std::ios::binary | std::ios::app);
        more << std::string(4 * 3 + 2, '\xA5');
    }
    const DecodedStream more = DecodeStreamFile(path);
    EXPECT_EQ(PictureFromImage(more.Picture), PictureFromImage(alone.Picture));
    EXPECT_EQ(more.Truncated, "");
    EXPECT_EQ(more.Overlong, "The stream file \"" + path + "\" holds " + std::to_string(words + 3) +
                                 " words, more than the " + std::to_string(words) +
                                 " that its word 0 counts; the words after those are not read.");

    const PageResult page = OpenStreamPage(path, original);
    EXPECT_EQ(page.Note, more.Overlong);
    ASSERT_FALSE(page.Tip.empty());
    EXPECT_EQ(page.Tip.back(), page.Note);
    EXPECT_EQ(page.Caption, alonePage.Caption);
    EXPECT_EQ(page.Stream, alonePage.Stream);

    const DecodedStream prefix = DecodeStreamFile(path, kMaxPictureSamples, words);
    EXPECT_EQ(prefix.Overlong, "");
    EXPECT_EQ(PictureFromImage(prefix.Picture), PictureFromImage(alone.Picture));
}

} // namespace

namespace {

// What settings give on a picture, and why a picture cannot take others: the codec's own
// refusals, so that the dialog and the command line say the same.
// A region is measured as a cropped copy of both pictures is, clipped to them, with the
// histograms of its pixels.
TEST(MeasureRegionTest, MeasuresTheCropOfBothPictures) {
    RgbPicture reference, result;
    reference.Resize(40, 30);
    result.Resize(40, 30);
    for (size_t i = 0; i < reference.Pixels.size(); ++i) {
        reference.Pixels[i] = static_cast<uint8_t>(i * 7 % 251);
        result.Pixels[i] = static_cast<uint8_t>((i * 7 + i % 5) % 251);
    }
    const RegionOutcome region = MeasureRegion(reference, result, 25, 10, 30, 12);
    EXPECT_EQ((std::array{region.X, region.Y, region.Width, region.Height}),
              (std::array{25, 10, 15, 12}));
    const RgbPicture a = CropPicture(reference, 25, 10, 15, 12);
    const RgbPicture b = CropPicture(result, 25, 10, 15, 12);
    ASSERT_EQ(a.Width, 15);
    EXPECT_EQ(a.Pixels[0], reference.Pixels[(10 * 40 + 25) * 3]);
    ASSERT_TRUE(region.Measured);
    const Measure whole = MeasurePicture(a, b).value();
    EXPECT_EQ(region.Measured->MseRgb, whole.MseRgb);
    EXPECT_EQ(region.Measured->PsnrYuv, whole.PsnrYuv);
    EXPECT_EQ(region.Measured->SsimY, whole.SsimY);
    EXPECT_TRUE(region.Measured->SsimRgb);
    int64_t red = 0;
    for (int64_t count : region.Result.Counts[0])
        red += count;
    EXPECT_EQ(red, 15 * 12);
    EXPECT_EQ(region.Reference.Counts[0][a.Pixels[0]] > 0, true);
    EXPECT_EQ(region.Text.substr(0, 26), "Region 15 x 12 at 25, 10: ");

    // Under 11 pixels a side there is no SSIM; outside, or against another size, no measure.
    EXPECT_FALSE(MeasureRegion(reference, result, 0, 0, 10, 30).Measured->SsimRgb);
    EXPECT_FALSE(MeasureRegion(reference, result, 40, 0, 5, 5).Measured);
    RgbPicture other;
    other.Resize(4, 4);
    EXPECT_FALSE(MeasureRegion(reference, other, 0, 0, 4, 4).Measured);
}

// Past a 1 x 1 low band a step splits nothing: the tip says how many did.
TEST(TransformTipTest, SaysHowManyStepsSplitThePicture) {
    TransformOutcome outcome;
    outcome.Coefficients.Width = 6;
    outcome.Coefficients.Height = 4;
    const auto line = [&](int32_t steps) {
        return TransformTip("p.bmp", "Wavelet 4/4", steps, outcome)[2];
    };
    EXPECT_EQ(line(5), "Only 3 of them split the 6 x 4 picture: the rest ran on its 1 x 1 low "
                       "band.");
    EXPECT_EQ(line(3).substr(0, 16), "Transform time: ");
}

TEST(SettingsTest, DescribeTheLayoutOrWhyThePictureCannotTakeIt) {
    const struct {
        CodecSettings settings;
        int32_t width, height;
        bool valid;
        const char* says;
    } cases[] = {
        {{},
         512,
         512,
         true,
         "Dyadic over 5 levels, a band a subband: 16 bands a plane, from LL5 of 16 x 16 to HH1 "
         "of 256 x 256 (chroma half as wide)."},
        {{3, 1, -3},
         9,
         7,
         true,
         "Dyadic over 0 levels, a band a subband: 1 bands a plane, from LL0"},
        {{5, 0, 8},
         512,
         512,
         true,
         "A grid of 7 x 7 blocks, each a band: 49 bands a plane, of 64 x 64 (chroma 32 x 64); the "
         "last "
         "column is 128 wide"},
        {{5, 0, 8}, 7, 512, false, "Partition"},
        {{2, 0, -3}, 64, 64, false, "Partition"},
        {{16, 0, 0}, 64, 64, false, "Levels"},
        {{5, 8, 0}, 64, 64, false, "ChromaShift"},
    };
    for (const auto& c : cases) {
        const SettingsLayout layout = DescribeSettings(c.settings, true, c.width, c.height);
        SCOPED_TRACE(SettingsName(c.settings) + " on " + std::to_string(c.width));
        EXPECT_EQ(layout.Valid, c.valid) << layout.Text;
        EXPECT_NE(layout.Text.find(c.says), std::string::npos) << layout.Text;
    }
    EXPECT_EQ(SettingsName({3, 1, -2}), "L3/S1/P-2");
    Measure lossless;
    lossless.PsnrYuv = lossless.PsnrRgb = lossless.PsnrY = 1000.0;
    EXPECT_EQ(DecodedFigures(lossless, {}).rfind("PSNR: YUV 1000.00 dB", 0), 0u);
    EXPECT_EQ(
        DecodedFigures(lossless, {3, 1, 0}).rfind("Levels 3, ChromaShift 1, Partition 0; PSNR", 0),
        0u);
}

// Lists as the Rate-Distortion page and rd take them: numbers and ranges, in decimal only.
TEST(SettingsTest, ListsOfNumbersAndRanges) {
    const struct {
        const char* text;
        std::vector<int32_t> values;
    } lists[] = {
        {"5", {5}},
        {"1-3,5", {1, 2, 3, 5}},
        {"-2-0,-5", {-2, -1, 0, -5}},
        {"010", {10}},
        {"2147483646-2147483647", {2147483646, 2147483647}},
        {"-2147483648", {INT32_MIN}},
    };
    for (const auto& c : lists)
        EXPECT_EQ(IntegerList(c.text, "levels"), c.values) << c.text;
    for (const char* text : {"", ",", ",,,", "3,", ",3", "0x5", "3 4", "1e1", "5-1", "0-256", "1-",
                             "2147483648", "x"}) {
        try {
            IntegerList(text, "levels");
            ADD_FAILURE() << text;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), "The levels \"" + std::string(text) +
                                        "\" are not whole numbers and ranges such as 1-8,10.");
        }
    }
}

} // namespace
