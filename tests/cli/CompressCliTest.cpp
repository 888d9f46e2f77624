// compress: the desktop program's Compress command without the window, and its stream file
// decoded again by decompress.
#include "CliRun.h"
#include "shell/Commands.h"
#include "shell/Text.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace {

// The target stays text as typed, so the tool parses it itself; a case such as "2,5" reaches the
// tool unchanged.
struct CompressCase {
    const char* picture;
    bool byBytes;
    const char* target; // as typed after --bpp or --bytes
    bool gray;
};

// Lets gtest print a failing case as the arguments it stands for.
std::ostream& operator<<(std::ostream& os, const CompressCase& c) {
    return os << c.picture << (c.byBytes ? " --bytes " : " --bpp ") << c.target
              << (c.gray ? " --gray" : "");
}

// Only the picture, the target and --gray; callers add the output options they need.
QStringList Arguments(const CompressCase& c) {
    QStringList arguments{QStringLiteral("compress"), QString::fromLatin1(c.picture),
                          c.byBytes ? QStringLiteral("--bytes") : QStringLiteral("--bpp"),
                          QString::fromLatin1(c.target)};
    if (c.gray) arguments << QStringLiteral("--gray");
    return arguments;
}

// The desktop side reads the same text through BytesFromText or BppFromText, so what the tool
// makes of a case is compared with what these make of it.
CompressTarget TargetOf(const CompressCase& c) {
    CompressTarget target;
    target.ByBytes = c.byBytes;
    if (c.byBytes)
        target.Bytes = BytesFromText(c.target);
    else
        target.Bpp = BppFromText(c.target, '.');
    // Color is the reverse of --gray.
    target.Color = !c.gray;
    return target;
}

// What the desktop program's steps give for the case, with its stream written to `stream`.
struct Expected {
    Ratios ratios;
    CompressOutcome outcome;
    QImage decoded;
};

Expected Compress(const CompressCase& c, const QString& stream) {
    Expected expected;
    const CompressTarget target = TargetOf(c);
    const RgbPicture a = RgbPictureOf(LoadPicture(QString::fromLatin1(c.picture)));
    // Width is widened to 64 bits before the product, so a large picture cannot overflow int.
    expected.ratios = ComputeRatios(target, int64_t(a.Width) * a.Height);
    expected.outcome = CompressPicture(a, target, stream.toStdString());
    expected.decoded = PictureFromImage(expected.outcome.Decoded);
    return expected;
}

// Times change from run to run, so only their form is checked: digits alone, a whole number of
// milliseconds.
const QRegularExpression kWholeMilliseconds(QStringLiteral("^\\d+$"));

class CompressCliTest : public CliTest, public testing::WithParamInterface<CompressCase> {};

TEST_P(CompressCliTest, PrintsAndWritesWhatTheDesktopProgramDoes) {
    const Expected expected = Compress(GetParam(), Path(QStringLiteral("desktop.bin")));
    const CliRun run =
        Run(Arguments(GetParam()) << QStringLiteral("--decoded") << QStringLiteral("decoded.bmp"));
    ASSERT_EQ(run.Status, 0) << run;
    EXPECT_TRUE(run.Err.isEmpty()) << run;

    const std::vector<std::string> lines = run.Lines();
    // Six lines: the label, the two ratios, the two times and the caption.
    ASSERT_EQ(lines.size(), 6u) << run;
    EXPECT_EQ(lines[0], expected.ratios.Label);
    EXPECT_EQ(lines[1], "RGB compressed: " + FormatGeneral(expected.ratios.Rgb, '.'));
    EXPECT_EQ(lines[2], "YUV compressed: " + FormatGeneral(expected.ratios.Yuv, '.'));
    for (const auto& [line, label] : {std::pair{lines[3], "Compress time [ms]: "},
                                      std::pair{lines[4], "Decompress time [ms]: "}}) {
        // rfind from position 0 is a starts-with test; the rest of the line is then matched as
        // digits.
        ASSERT_EQ(line.rfind(label, 0), 0u) << line;
        EXPECT_TRUE(
            kWholeMilliseconds.match(QString::fromStdString(line.substr(strlen(label)))).hasMatch())
            << line;
    }
    EXPECT_EQ(lines[5], expected.outcome.Caption);

    // The same stream, byte for byte, as the desktop program's steps write.
    const QByteArray stream = ReadAll(Path(QStringLiteral("Slika.bin")));
    EXPECT_FALSE(stream.isEmpty());
    // The stream must equal, byte for byte, the one the desktop steps wrote to desktop.bin.
    EXPECT_EQ(stream, ReadAll(Path(QStringLiteral("desktop.bin"))));

    // The decoded picture as a 24-bit bitmap.
    const QByteArray bitmap = ReadAll(Path(QStringLiteral("decoded.bmp")));
    // The bit count sits at offset 28 as two little-endian bytes, so at least 30 bytes are needed
    // to read it.
    ASSERT_GE(bitmap.size(), 30);
    EXPECT_TRUE(bitmap.startsWith("BM"));
    EXPECT_EQ(qFromLittleEndian<quint16>(bitmap.constData() + 28), 24);
    EXPECT_EQ(PixelsOf(Path(QStringLiteral("decoded.bmp"))), expected.decoded);

    // Both streams decode from their files to the picture that was decoded from memory.
    for (const char* file : {"Slika.bin", "desktop.bin"}) {
        const QString picture = QStringLiteral("from-%1.bmp").arg(QLatin1String(file));
        const CliRun decode =
            Run({QStringLiteral("decompress"), QLatin1String(file), QStringLiteral("-o"), picture});
        EXPECT_EQ(decode.Status, 0) << decode;
        // A successful decompress prints nothing on either stream.
        EXPECT_TRUE(decode.Out.isEmpty() && decode.Err.isEmpty()) << decode;
        EXPECT_EQ(PixelsOf(Path(picture)), expected.decoded) << file;
    }
}

// The cases cover both kinds of target, gray output, a palette picture, a single column and a
// single pixel, and a bpp typed with a comma.
INSTANTIATE_TEST_SUITE_P(
    Targets, CompressCliTest,
    testing::Values(CompressCase{WAVELET_ASSETS "/zelp.bmp", false, "0.1", false},
                    CompressCase{WAVELET_ASSETS "/zelp.bmp", false, "0.1", true},
                    CompressCase{WAVELET_ASSETS "/zelp.bmp", true, "2000", false},
                    CompressCase{WAVELET_TEST_DATA "/rgb9x7_24bit.bmp", false, "8", false},
                    CompressCase{WAVELET_TEST_DATA "/rgb9x7_24bit.bmp", true, "13", false},
                    // The stream never fills, and the ratios fall to 0.
                    CompressCase{WAVELET_TEST_DATA "/rgb9x7_24bit.bmp", true, "600000", false},
                    CompressCase{WAVELET_TEST_DATA "/rgb9x7_8bit_palette.bmp", false, "2,5", true},
                    CompressCase{WAVELET_TEST_DATA "/col1x5_24bit.bmp", false, "30", false},
                    CompressCase{WAVELET_TEST_DATA "/px1x1_24bit.bmp", true, "64", true}));

TEST_F(CliTest, CompressPrintsTheDesktopProgramsFiguresForTheDefaultPicture) {
    struct Case {
        QStringList target;
        const char* label;
        const char* rgb;
        const char* yuv;
    };
    // Fixed figures for the default picture, so a change made alike to the desktop steps and the
    // tool still shows; the gray ratios are half the color ones.
    const Case cases[] = {
        {{"--bpp", "0.1"}, "3276 bytes", "160", "106.666666666667"},
        {{"--bpp", "0.1", "--gray"}, "3276 bytes", "80", "53.3333333333333"},
        {{"--bytes", "2000"}, "0.0610 bpp", "262", "174.666666666667"},
    };
    for (const Case& c : cases) {
        const CliRun run = Run(QStringList{QStringLiteral("compress"), kDefaultPicture} + c.target);
        ASSERT_EQ(run.Status, 0) << run;
        const std::vector<std::string> lines = run.Lines();
        ASSERT_EQ(lines.size(), 6u) << run;
        EXPECT_EQ(lines[0], c.label);
        EXPECT_EQ(lines[1], std::string("RGB compressed: ") + c.rgb);
        EXPECT_EQ(lines[2], std::string("YUV compressed: ") + c.yuv);
    }
}

TEST_F(CliTest, CompressJsonHoldsTheSameFiguresAsOneObject) {
    const CompressCase c{WAVELET_ASSETS "/zelp.bmp", true, "2000", false};
    const Expected expected = Compress(c, Path(QStringLiteral("desktop.bin")));
    // A name that JSON has to escape.
    const QString stream = QStringLiteral("odd \"name\"\\\t.bin");
    struct Variant {
        QStringList extra;
        QJsonValue decoded;
    };
    // Without --decoded the key is JSON null; with it, the name as given.
    const Variant variants[] = {
        {{}, QJsonValue(QJsonValue::Null)},
        {{"--decoded", "decoded.png"}, QJsonValue(QStringLiteral("decoded.png"))},
    };
    for (const Variant& v : variants) {
        const CliRun run = Run(Arguments(c) << QStringLiteral("--json") << QStringLiteral("-o")
                                            << stream << v.extra);
        ASSERT_EQ(run.Status, 0) << run;
        // One object on one line, ending in a newline.
        ASSERT_TRUE(run.Out.endsWith('\n'));
        EXPECT_EQ(run.Out.count('\n'), 1);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(run.Out, &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError)
            << error.errorString().toStdString() << run;
        ASSERT_TRUE(document.isObject());
        const QJsonObject json = document.object();

        EXPECT_EQ(json["label"].toString().toStdString(), expected.ratios.Label);
        // ratio_rgb must be the exact double, but ratio_yuv is compared with the printed text read
        // back, since the JSON carries the value as rounded for display.
        EXPECT_EQ(json["ratio_rgb"].toDouble(), expected.ratios.Rgb);
        EXPECT_EQ(json["ratio_yuv"].toDouble(),
                  ParseDecimal(FormatGeneral(expected.ratios.Yuv, '.'), '.'));
        // Times are only checked to be numbers that are not negative.
        for (const char* key : {"compress_ms", "decompress_ms"}) {
            EXPECT_TRUE(json[key].isDouble()) << key;
            EXPECT_GE(json[key].toDouble(-1.0), 0.0) << key;
        }
        // rmse and psnr both come from the YUV mean squared error; DOUBLE_EQ allows a few units of
        // rounding.
        EXPECT_DOUBLE_EQ(json["rmse"].toDouble(), std::sqrt(expected.outcome.Measured.MseYuv));
        EXPECT_DOUBLE_EQ(json["psnr"].toDouble(), PsnrFromMse(expected.outcome.Measured.MseYuv));
        EXPECT_EQ(json["caption"].toString().toStdString(), expected.outcome.Caption);
        EXPECT_EQ(json["stream"].toString(), stream);
        EXPECT_EQ(json["decoded"], v.decoded);
        // Only some of the 22 keys are checked one by one; the count catches a key added or lost.
        EXPECT_EQ(json.size(), 22);

        // The stream is written under the escaped name and still equals the desktop steps' stream.
        EXPECT_EQ(ReadAll(Path(stream)), ReadAll(Path(QStringLiteral("desktop.bin"))));
    }
    // Only the second variant writes decoded.png, so it is checked once, after both runs.
    EXPECT_EQ(PixelsOf(Path(QStringLiteral("decoded.png"))), expected.decoded);
}

} // namespace
