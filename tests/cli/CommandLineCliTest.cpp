// The command lines that the desktop program's pages give, run through a POSIX shell and the
// real tool: they make the page's stream and picture again.
#include "CliRun.h"
#include "codec/PrefixDecoder.h"
#include "shell/CommandLine.h"
#include "shell/Commands.h"

#include <QFileInfo>

#include <cstring>

namespace {

// Every run goes through /bin/sh, so the quoting in the pages' command lines is checked by a real
// shell and not by QProcess's own argument list.
class CommandLineCliTest : public CliTest {
  protected:
    // The line run by sh in the folder, the tool found on the PATH as a user's shell finds it.
    CliRun RunLine(const std::string& line) const {
        // The tool's folder goes first on PATH, itself passed through ShellQuote so a space or
        // quote in the build path survives, and the bare tool name in a page's line then finds
        // this build before any other copy.
        const std::string script =
            "PATH=" +
            ShellQuote(QFileInfo(QStringLiteral(WAVELET_CLI)).absolutePath().toStdString()) +
            ":\"$PATH\"; " + line;
        return Run({}, [&script](QProcess& process) {
            // The child replaces itself with sh, so Run's empty argument list is never used; if
            // exec fails the child ends with status 127, which the tests' status checks report as
            // a failure.
            process.setChildProcessModifier([&script] {
                execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
                _exit(127);
            });
        });
    }

    // The default picture under a name the shell must be told about.
    std::string Picture() const {
        // The apostrophe, the space and the dollar sign each break the line unless it is quoted:
        // unquoted, sh would expand $picture and split the name in two.
        const QString path = Path(QStringLiteral("it's a $picture.bmp"));
        // EXPECT and not ASSERT, since ASSERT cannot return from a function that gives a value; a
        // failed copy is reported and the later loading fails.
        EXPECT_TRUE(QFile::copy(kDefaultPicture, path));
        return path.toStdString();
    }
};

// The words are copied in the machine's own byte order, four bytes each, so 700 words give 2800
// bytes to compare with the file.
QByteArray BytesOf(const std::vector<uint32_t>& words) {
    QByteArray bytes(qsizetype(4 * words.size()), '\0');
    std::memcpy(bytes.data(), words.data(), size_t(bytes.size()));
    return bytes;
}

TEST_F(CommandLineCliTest, CompressLineGivesThePagesStreamAndPicture) {
    const std::string picture = Picture();
    const RgbPicture pixels = RgbPictureOf(LoadPicture(QString::fromStdString(picture)));
    // A bpp target with default settings, a gray target of one third bpp whose decimal form never
    // ends, and a byte target of 2001, which is not a whole number of four-byte words.
    const struct {
        bool byBytes;
        double bpp;
        int32_t bytes;
        bool color;
        CodecSettings settings;
    } cases[] = {
        {false, 0.37, 0, true, {}},
        {false, 1.0 / 3.0, 5000, false, {4, 2, -1}},
        {true, 0.0, 2001, true, {3, 1, 4}},
    };
    for (const auto& c : cases) {
        CompressTarget target;
        target.ByBytes = c.byBytes;
        target.Bpp = c.bpp;
        target.Bytes = c.bytes;
        target.Color = c.color;
        target.Settings = c.settings;
        // An empty string means the page's own check raises nothing for this picture's size, so
        // the case is one the page would accept.
        ASSERT_EQ(CheckCompress(target, pixels.Width, pixels.Height), "");
        // The page's steps make the expected stream in this process, writing to page.bin so they
        // never overwrite the Slika.bin that the line writes.
        const CompressOutcome page =
            CompressPicture(pixels, target, Path(QStringLiteral("page.bin")).toStdString());
        const std::string line =
            CompressCommandLine(picture, target, "Slika.bin", "decoded picture.bmp");
        const CliRun run = RunLine(line);
        ASSERT_EQ(run.Status, 0) << line << "\n" << run;
        EXPECT_EQ(ReadAll(Path(QStringLiteral("Slika.bin"))), BytesOf(page.Stream)) << line;
        EXPECT_EQ(PixelsOf(Path(QStringLiteral("decoded picture.bmp"))),
                  PictureFromImage(page.Decoded).convertToFormat(QImage::Format_RGB888))
            << line;
    }
}

TEST_F(CommandLineCliTest, RateDistortionPointIsTheCompressionAtItsCut) {
    const std::string picture = Picture();
    const RgbPicture pixels = RgbPictureOf(LoadPicture(QString::fromStdString(picture)));
    CompressTarget whole;
    whole.Bpp = 2.0;
    whole.Color = false;
    whole.Settings = {4, 0, 0};
    // One 2 bpp gray compression stands for the whole sweep from which a point is cut.
    const CompressOutcome sweep =
        CompressPicture(pixels, whole, Path(QStringLiteral("whole.bin")).toStdString());
    const int32_t words = 700;
    // The page of a chosen point shows the prefix; its line compresses to that many bytes.
    CompressTarget point = whole;
    point.ByBytes = true;
    // 700 words of four bytes: the line asks the tool for 2800 bytes.
    point.Bytes = 4 * words;
    const CliRun run = RunLine(CompressCommandLine(picture, point, "cut.bin", "cut.bmp"));
    ASSERT_EQ(run.Status, 0) << run;
    // The expected file is the sweep's stream cut to 700 words, not a fresh compression at that
    // size, so the test holds that the two are the same.
    const std::vector<uint32_t> cut =
        CutStream(sweep.Stream.data(), static_cast<int32_t>(sweep.Stream.size()), words);
    EXPECT_EQ(ReadAll(Path(QStringLiteral("cut.bin"))), BytesOf(cut));
    // The expected picture is the one the page decodes from that prefix, given the original
    // pixels.
    const PrefixOutcome prefix = DecodePrefix(sweep.Stream, words, pixels);
    EXPECT_EQ(PixelsOf(Path(QStringLiteral("cut.bmp"))),
              PictureFromImage(prefix.Picture).convertToFormat(QImage::Format_RGB888));
}

TEST_F(CommandLineCliTest, TransformRoundTripAndDecompressLinesGiveTheirPages) {
    const std::string picture = Picture();
    const QImage loaded = LoadPicture(QString::fromStdString(picture));
    cImage yuv;
    ReadPictureYUV(yuv, loaded);
    // The same two numbers and wavelet name go to the page's step and into the line, so the dump
    // must match page.txt byte for byte.
    const TransformOutcome transform =
        TransformPicture(yuv, 2, 3, "Daubechies 4", Path(QStringLiteral("page.txt")).toStdString());
    CliRun run = RunLine(TransformCommandLine(picture, 2, 3, "dump.txt", "coefficients.bmp"));
    ASSERT_EQ(run.Status, 0) << run;
    EXPECT_EQ(PixelsOf(Path(QStringLiteral("coefficients.bmp"))),
              PictureFromImage(transform.Coefficients).convertToFormat(QImage::Format_RGB888));
    EXPECT_EQ(ReadAll(Path(QStringLiteral("dump.txt"))), ReadAll(Path(QStringLiteral("page.txt"))));

    run = RunLine(RoundTripCommandLine(picture));
    ASSERT_EQ(run.Status, 0) << run;
    // Standard output must be exactly one line, the caption the page shows for the round trip.
    EXPECT_EQ(run.Lines(),
              std::vector<std::string>{RoundTrip(RgbPictureOf(loaded), picture)->Caption});

    CompressTarget target;
    target.Bpp = 0.5;
    const std::string stream = Path(QStringLiteral("a stream.bin")).toStdString();
    // The page's step writes the stream under a name with a space; the line decompresses that
    // file, and the expected picture comes from opening the same file as the page does.
    CompressPicture(RgbPictureOf(loaded), target, stream);
    run = RunLine(DecompressCommandLine(stream, "decoded.bmp"));
    ASSERT_EQ(run.Status, 0) << run;
    EXPECT_EQ(PixelsOf(Path(QStringLiteral("decoded.bmp"))),
              PictureFromImage(OpenStreamPage(stream, RgbPictureOf(loaded)).Picture)
                  .convertToFormat(QImage::Format_RGB888));
}

} // namespace
