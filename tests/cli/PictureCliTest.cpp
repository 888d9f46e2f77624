// Pictures read and written by wavelet-cli: a picture that cannot be read gives one line of error
// whatever the picture libraries say, and a picture that cannot be written completely leaves no
// file behind and an earlier one as it was.
#include "CliRun.h"
#include "tests/EncodedPicture.h"

#include <QColorSpace>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <functional>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using PictureCliTest = CliTest;

TEST_F(PictureCliTest, PictureThatCannotBeReadGivesOneLineOfError) {
    const QImage picture(kDefaultPicture);
    const QByteArray jpeg = Encoded(picture, "jpg");
    const QByteArray png = Encoded(picture, "png");
    WriteAll(Path(QStringLiteral("cut.jpg")), jpeg.left(jpeg.size() * 2 / 3));
    // libpng prints its errors to standard error itself.
    WriteAll(Path(QStringLiteral("cut.png")), png.left(png.size() / 2));
    // A header announcing 20000 x 20000 pixels, an empty data chunk and the end chunk.
    WriteAll(Path(QStringLiteral("huge.png")),
             png.left(16) + QByteArray::fromHex("00004e2000004e2008020000006c12d16e"
                                                "000000004944415435af061e"
                                                "0000000049454e44ae426082"));
    ASSERT_TRUE(QDir(Path(QString())).mkdir(QStringLiteral("folder.png")));
    ASSERT_EQ(mkfifo(QFile::encodeName(Path(QStringLiteral("pipe.png"))).constData(), 0600), 0);
    const struct {
        const char* file;
        const char* says;
    } cases[] = {
        {"cut.jpg", "\"cut.jpg\": its data is damaged: Corrupt JPEG data"},
        {"cut.png", "\"cut.png\": Unable to read image data (libpng error: "},
        {"huge.png", "\"huge.png\": it is 20000 x 20000 pixels, more than the 268435456"},
        {"folder.png", "\"folder.png\": it is a folder."},
        {"pipe.png", "\"pipe.png\": it is a named pipe."},
    };
    for (const auto& c : cases) {
        const CliRun run = Run({QStringLiteral("roundtrip"), QString::fromLatin1(c.file)});
        SCOPED_TRACE(c.file);
        EXPECT_FALSE(run.Crashed);
        EXPECT_EQ(run.Status, 1) << run;
        EXPECT_TRUE(IsOneErrorLine(run.Err)) << run;
        EXPECT_TRUE(run.Err.contains(c.says)) << run;
        EXPECT_TRUE(run.Out.isEmpty()) << run;
    }
}

// Every subcommand that reads a picture takes a cap for pictures from elsewhere: a picture
// above it is refused before its pixels are decoded, even one that claims a screen of 16000 x
// 16000 pixels in a few bytes.
TEST_F(PictureCliTest, MaxPixelsRefusesALargerPictureBeforeDecodingIt) {
    // A GIF of one pixel on a screen of 16000 x 16000: the reader gives the screen.
    const QByteArray gif = QByteArray("GIF89a") + QByteArray::fromHex("803e803e000000") +
                           QByteArray::fromHex("2c000000000100010080ff00000000ff") +
                           QByteArray::fromHex("0202440100") + QByteArray::fromHex("3b");
    WriteAll(Path(QStringLiteral("screen.gif")), gif);
    const QString fixture = kData + QStringLiteral("rgb9x7_24bit.bmp");
    const QStringList commands[] = {
        {QStringLiteral("roundtrip"), QStringLiteral("%1")},
        {QStringLiteral("compress"), QStringLiteral("%1"), QStringLiteral("--bpp"),
         QStringLiteral("8"), QStringLiteral("-o"), QStringLiteral("s.bin")},
        {QStringLiteral("transform"), QStringLiteral("%1"), QStringLiteral("--filter"),
         QStringLiteral("9/7"), QStringLiteral("--steps"), QStringLiteral("1")},
        {QStringLiteral("rd"), QStringLiteral("%1"), QStringLiteral("--points"),
         QStringLiteral("2")},
    };
    const struct {
        QString picture;
        const char* cap;
        int status;
        const char* says;
    } cases[] = {
        {fixture, "62", 1, "it is 9 x 7 pixels, 63 in all, more than the 62 pixels allowed."},
        {fixture, "63", 0, ""},
        {Path(QStringLiteral("screen.gif")), "1000000", 1,
         "it is 16000 x 16000 pixels, 256000000 in all, more than the 1000000 pixels allowed."},
    };
    for (QStringList command : commands) {
        for (const auto& c : cases) {
            QStringList arguments = command;
            arguments.replaceInStrings(QStringLiteral("%1"), c.picture);
            arguments << QStringLiteral("--max-pixels") << QString::fromLatin1(c.cap);
            SCOPED_TRACE(arguments.join(' ').toStdString());
            const CliRun run = Run(arguments);
            EXPECT_EQ(run.Status, c.status) << run;
            if (c.status == 0) continue;
            EXPECT_TRUE(IsOneErrorLine(run.Err)) << run;
            EXPECT_TRUE(run.Err.contains(c.says)) << run;
            EXPECT_TRUE(run.Out.isEmpty()) << run;
        }
        // The cap lies within 1 to the most pixels a stream may describe, as decompress's does.
        for (const char* cap : {"0", "268435457"}) {
            QStringList arguments = command;
            arguments.replaceInStrings(QStringLiteral("%1"), fixture);
            arguments << QStringLiteral("--max-pixels") << QString::fromLatin1(cap);
            EXPECT_EQ(Run(arguments).Status, 2) << arguments.join(' ').toStdString();
        }
    }
}

// Messages asked for are not the picture's damage: they are printed, and the picture loads.
TEST_F(PictureCliTest, DiagnosticsAskedForStillReachStandardError) {
    QImage profiled(kDefaultPicture);
    profiled.setColorSpace(QColorSpace::SRgb);
    ASSERT_TRUE(profiled.save(Path(QStringLiteral("profiled.jpg"))));
    const QStringList arguments{QStringLiteral("roundtrip"), QStringLiteral("profiled.jpg")};
    const CliRun quiet = Run(arguments);
    const CliRun told = Run(arguments, [](QProcess& process) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                           QStringLiteral("qt.gui.icc.debug=true"));
        process.setProcessEnvironment(environment);
    });
    EXPECT_EQ(told.Status, 0) << told;
    EXPECT_EQ(told.Out, quiet.Out);
    EXPECT_TRUE(told.Err.contains("fromIccProfile")) << told;
    EXPECT_TRUE(quiet.Err.isEmpty()) << quiet;
}

TEST_F(PictureCliTest, PictureThatCannotBeWrittenLeavesNoFileAndAnEarlierOneUnchanged) {
    const QString stream = QStringLiteral("s.bin");
    const QStringList compress{QStringLiteral("compress"), kDefaultPicture,
                               QStringLiteral("--bytes"),  QStringLiteral("2000"),
                               QStringLiteral("-o"),       stream};
    const CliRun written = Run(compress);
    ASSERT_EQ(written.Status, 0) << written;
    // The JPEG writer warns when its file cannot grow: the warning stays off standard error.
    // (Qt's PNG and PPM writers leak a row when the file cannot grow, which the sanitizers
    // would report.)
    const struct {
        QStringList arguments;
        const char* picture;
    } cases[] = {
        {compress + QStringList{"--decoded", "decoded.jpg"}, "decoded.jpg"},
        {{"decompress", stream, "-o", "decompressed.bmp"}, "decompressed.bmp"},
    };
    // The stream fits; the 512 x 512 pictures do not.
    const rlim_t disk = 4096;
    for (const auto& c : cases) {
        for (const bool earlier : {false, true}) {
            SCOPED_TRACE(c.arguments.join(' ').toStdString() + (earlier ? ", over a file" : ""));
            const QString picture = Path(QString::fromLatin1(c.picture));
            QFile::remove(picture);
            if (earlier) WriteAll(picture, "earlier");
            const QStringList before = Files();
            const CliRun run = RunOnFullDisk(c.arguments, disk);
            EXPECT_FALSE(run.Crashed);
            EXPECT_EQ(run.Status, 1) << run;
            EXPECT_TRUE(IsOneErrorLine(run.Err)) << run;
            EXPECT_TRUE(run.Err.contains(QByteArray("Cannot write the picture \"") + c.picture +
                                         "\": File too large."))
                << run;
            EXPECT_EQ(Files(), before);
            EXPECT_EQ(ReadAll(picture), earlier ? QByteArray("earlier") : QByteArray());
        }
    }
}

// Outputs smaller than a file's write buffer fail on the last flush alone: each is written
// once to learn its size, then again where only half of it fits.
TEST_F(PictureCliTest, SmallOutputThatCannotBeWrittenIsAnErrorAndLeavesTheEarlierFile) {
    QImage small(64, 48, QImage::Format_RGB888);
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x)
            small.setPixel(x, y, qRgb(4 * x, 5 * y, 255 - 3 * x));
    ASSERT_TRUE(small.save(Path(QStringLiteral("small.png"))));
    const CliRun stream = Run({"compress", "small.png", "--bytes", "400", "-o", "s.bin"});
    ASSERT_EQ(stream.Status, 0) << stream;
    const struct {
        QStringList arguments;
        const char* output;
        const char* says;
    } cases[] = {
        {{"decompress", "s.bin", "-o", "out.bmp"}, "out.bmp", "Cannot write the picture"},
        {{"compress", "small.png", "--bytes", "400", "-o", "s2.bin", "--decoded", "out.bmp"},
         "out.bmp",
         "Cannot write the picture"},
        {{"transform", "small.png", "--filter", "9/7", "--steps", "2", "--dump", "/dev/null", "-o",
          "out.bmp"},
         "out.bmp",
         "Cannot write the picture"},
        {{"rd", "small.png", "--peers", "none", "--points", "20", "--plot", "out.svg"},
         "out.svg",
         "was not written"},
        {{"rd", "small.png", "--peers", "none", "--points", "20", "--csv", "out.csv"},
         "out.csv",
         "was not written"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const QString output = Path(QString::fromLatin1(c.output));
        QFile::remove(output);
        const CliRun whole = Run(c.arguments);
        ASSERT_EQ(whole.Status, 0) << whole;
        const qint64 size = QFileInfo(output).size();
        ASSERT_GT(size, 1024);
        ASSERT_LT(size, 16384);
        WriteAll(output, "earlier");
        const QStringList before = Files();
        const CliRun run = RunOnFullDisk(c.arguments, rlim_t(size / 2));
        EXPECT_FALSE(run.Crashed);
        EXPECT_EQ(run.Status, 1) << run;
        EXPECT_TRUE(IsOneErrorLine(run.Err)) << run;
        EXPECT_TRUE(run.Err.contains(c.says) && run.Err.contains(QByteArray(c.output) + "\"") &&
                    run.Err.contains("File too large."))
            << run;
        EXPECT_EQ(Files(), before);
        EXPECT_EQ(ReadAll(output), QByteArray("earlier"));
    }
}

// A pipe is written as it is, not replaced by a file.
TEST_F(PictureCliTest, PictureWrittenToAPipeReachesItsReader) {
    const CliRun stream =
        Run({QStringLiteral("compress"), kDefaultPicture, QStringLiteral("--bytes"),
             QStringLiteral("64"), QStringLiteral("-o"), QStringLiteral("s.bin")});
    ASSERT_EQ(stream.Status, 0) << stream;
    const CliRun file = Run({QStringLiteral("decompress"), QStringLiteral("s.bin"),
                             QStringLiteral("-o"), QStringLiteral("file.bmp")});
    ASSERT_EQ(file.Status, 0) << file;

    const QString pipe = Path(QStringLiteral("pipe.bmp"));
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QProcess reader;
    reader.setStandardOutputFile(Path(QStringLiteral("read.bmp")));
    reader.start(QStringLiteral("cat"), {pipe});
    ASSERT_TRUE(reader.waitForStarted());
    const CliRun run = Run({QStringLiteral("decompress"), QStringLiteral("s.bin"),
                            QStringLiteral("-o"), QStringLiteral("pipe.bmp")});
    if (!reader.waitForFinished(60000)) reader.kill();
    EXPECT_EQ(run.Status, 0) << run;
    EXPECT_TRUE(run.Err.isEmpty()) << run;
    EXPECT_EQ(ReadAll(Path(QStringLiteral("read.bmp"))), ReadAll(Path(QStringLiteral("file.bmp"))));
    EXPECT_FALSE(QFileInfo(pipe).isFile());
}

} // namespace
