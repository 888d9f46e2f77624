// rd, stats and decompress of a prefix: what the tool prints and writes against the codec's
// own runs and the shared command steps.
#include "CliRun.h"
#include "shell/Commands.h"
#include "shell/Picture.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

// Fixture for the stream tests: each test starts with "s.bin" already written by the tool itself,
// so stats and decompress read a stream the CLI produced.
class StreamCliTest : public CliTest {
  protected:
    // The default picture compressed at 1 bpp into "s.bin".
    void SetUp() override {
        const CliRun run =
            Run({QStringLiteral("compress"), kDefaultPicture, QStringLiteral("--bpp"),
                 QStringLiteral("1"), QStringLiteral("-o"), QStringLiteral("s.bin")});
        // A fatal failure in SetUp skips the test body, so no check below reads a missing or
        // broken "s.bin".
        ASSERT_EQ(run.Status, 0) << run;
    }
};

TEST_F(StreamCliTest, APrefixDecodesAsThoseWordsAloneByWordsOrBytes) {
    const QByteArray stream = ReadAll(Path(QStringLiteral("s.bin")));
    for (int words : {4, 100, 3000}) {
        // Each prefix is the first `words` 32-bit words, written as a file of its own; the codec's
        // decoder on that file gives the picture the tool must produce from the whole file cut by
        // an option.
        WriteAll(Path(QStringLiteral("cut.bin")), stream.left(4 * words));
        DecodedStream alone = DecodeStreamFile(Path(QStringLiteral("cut.bin")).toStdString());
        const QImage expected = PictureFromImage(alone.Picture);
        // Both options name the same prefix: 4 * words + 3 bytes hold the same whole words plus
        // three spare bytes, so for 100 words, 403 bytes must decode exactly as 100 words.
        for (const QStringList& option :
             {QStringList{QStringLiteral("--words"), QString::number(words)},
              QStringList{QStringLiteral("--bytes"), QString::number(4 * words + 3)}}) {
            // Removed first, so a picture left by the previous round cannot pass for this one.
            QFile::remove(Path(QStringLiteral("p.bmp")));
            const CliRun run =
                Run(QStringList{QStringLiteral("decompress"), QStringLiteral("s.bin"),
                                QStringLiteral("-o"), QStringLiteral("p.bmp")} +
                    option);
            ASSERT_EQ(run.Status, 0) << run;
            // No note on stderr either: a prefix asked for is not reported as a truncated file.
            EXPECT_TRUE(run.Err.isEmpty()) << run;
            EXPECT_EQ(PixelsOf(Path(QStringLiteral("p.bmp"))), expected) << words << " words";
        }
    }
    // Refused with status 1 and one error line: 3 words, 15 bytes (4 * 3 + 3, again 3 whole words)
    // and one word more than the file holds; 4 words above is accepted.
    for (const QStringList& option :
         {QStringList{QStringLiteral("--words"), QStringLiteral("3")},
          QStringList{QStringLiteral("--bytes"), QStringLiteral("15")},
          QStringList{QStringLiteral("--words"), QString::number(stream.size() / 4 + 1)}}) {
        const CliRun run = Run(QStringList{QStringLiteral("decompress"), QStringLiteral("s.bin"),
                                           QStringLiteral("-o"), QStringLiteral("p.bmp")} +
                               option);
        EXPECT_EQ(run.Status, 1) << run;
        EXPECT_TRUE(IsOneErrorLine(run.Err)) << run;
    }
}

TEST_F(StreamCliTest, StatsBitsAddUpToTheFileByKindAndByBand) {
    const CliRun run =
        Run({QStringLiteral("stats"), QStringLiteral("s.bin"), QStringLiteral("--json")});
    ASSERT_EQ(run.Status, 0) << run;
    const std::vector<std::string> lines = run.Lines();
    ASSERT_GT(lines.size(), 1u);
    const QJsonObject head = QJsonDocument::fromJson(QByteArray::fromStdString(lines[0])).object();
    EXPECT_EQ(head[QStringLiteral("width")].toInt(), 512);
    EXPECT_EQ(head[QStringLiteral("levels")].toInt(), 5);
    const int64_t words = ReadAll(Path(QStringLiteral("s.bin"))).size() / 4;
    EXPECT_EQ(head[QStringLiteral("words")].toInteger(), words);
    int64_t kinds = 0;
    for (const char* key : {"refinement_bits", "significance_bits", "run_length_bits"})
        kinds += head[QLatin1String(key)].toInteger();
    // The four parts count every bit of the file once: for a file of N words they sum to 32 * N.
    EXPECT_EQ(head[QStringLiteral("word0_bits")].toInteger() +
                  head[QStringLiteral("header_bits")].toInteger() + kinds +
                  head[QStringLiteral("unused_bits")].toInteger(),
              32 * words);
    int64_t bands = 0;
    int64_t bitPlanes = 0;
    int bandLines = 0;
    // A line with a "band" key adds to the bands' total, any other line to the bit planes' total.
    for (size_t i = 1; i < lines.size(); ++i) {
        const QJsonObject line =
            QJsonDocument::fromJson(QByteArray::fromStdString(lines[i])).object();
        if (line.contains(QStringLiteral("band"))) {
            bands += line[QStringLiteral("bits")].toInteger();
            ++bandLines;
        } else {
            bitPlanes += line[QStringLiteral("bits")].toInteger();
        }
    }
    // 16 band lines for each of three planes: with the 5 levels in the summary, 3 * 5 + 1 = 16
    // bands a plane.
    EXPECT_EQ(bandLines, 3 * 16);
    // Both breakdowns split the same coded bits: each must sum to the refinement, significance and
    // run-length total.
    EXPECT_EQ(bands, kinds);
    EXPECT_EQ(bitPlanes, kinds);
    // 1 bpp fills its budget: the stream ends inside a pass.
    EXPECT_TRUE(head[QStringLiteral("cut_pass")].isDouble());
}

TEST_F(CliTest, RdRowsPerPictureAndCoderWithOurLastPointTheCompressCaption) {
    const QString small = kData + QStringLiteral("grey16x16_24bit.bmp");
    // With --csv the table goes to the file and stdout must stay empty; --points 6 sets the points
    // of each series, --to 0.5 the top rate.
    const CliRun run = Run({QStringLiteral("rd"), kDefaultPicture, small, QStringLiteral("--to"),
                            QStringLiteral("0.5"), QStringLiteral("--points"), QStringLiteral("6"),
                            QStringLiteral("--csv"), QStringLiteral("rd.csv")});
    ASSERT_EQ(run.Status, 0) << run;
    EXPECT_TRUE(run.Out.isEmpty()) << run;
    const QList<QByteArray> rows = ReadAll(Path(QStringLiteral("rd.csv"))).trimmed().split('\n');
    ASSERT_GT(rows.size(), 1);
    EXPECT_EQ(rows[0], "picture,coder,setting,bytes,bpp,mse_yuv,psnr_yuv,mse_rgb,psnr_rgb,psnr_y,"
                       "ssim_rgb,ssim_y,ms_ssim_y");
    std::map<std::pair<QByteArray, QByteArray>, int> counts;
    QList<QByteArray> lastOurs;
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const QList<QByteArray> fields = rows[i].split(',');
        // All 13 columns on every row, empty ones included.
        ASSERT_EQ(fields.size(), 13) << rows[i].toStdString();
        // Rows are counted per pair of picture and coder.
        ++counts[{fields[0], fields[1]}];
        // Overwritten on each matching row, so after the loop it holds the default picture's last
        // wavelet row, the 0.5 bpp point when rows follow the sweep's order.
        if (fields[0] == kDefaultPicture.toUtf8() && fields[1] == "wavelet") lastOurs = fields;
        // Too small for the five scales of MS-SSIM, large enough for SSIM.
        if (fields[0] == small.toUtf8()) {
            // Column 11 is ssim_y and column 12 ms_ssim_y in the header above.
            EXPECT_FALSE(fields[11].isEmpty());
            EXPECT_TRUE(fields[12].isEmpty());
        }
    }
    // Six points for wavelet and jpeg as asked; jpeg2000 and the small picture are only required
    // to appear.
    EXPECT_EQ((counts[{kDefaultPicture.toUtf8(), "wavelet"}]), 6);
    EXPECT_EQ((counts[{kDefaultPicture.toUtf8(), "jpeg"}]), 6);
    EXPECT_GT((counts[{kDefaultPicture.toUtf8(), "jpeg2000"}]), 0);
    EXPECT_GT((counts[{small.toUtf8(), "wavelet"}]), 0);

    // 0.5 bpp fills the budget: our last point is the stream the Compress command writes.
    EXPECT_EQ(lastOurs[3], "16384");
    // 16384 bytes is 0.5 bpp over 262144 pixels (16384 * 8 / 0.5), 512 rows of the 512-wide
    // picture; compress to that byte count must give the same figures.
    const CliRun compress =
        Run({QStringLiteral("compress"), kDefaultPicture, QStringLiteral("--bytes"),
             QString::fromUtf8(lastOurs[3]), QStringLiteral("--json")});
    ASSERT_EQ(compress.Status, 0) << compress;
    const QJsonObject figures = QJsonDocument::fromJson(compress.Out).object();
    // Column 6 is psnr_yuv, matched with compress's "psnr"; 11 and 12 with its ssim_y and
    // ms_ssim_y.
    EXPECT_NEAR(lastOurs[6].toDouble(), figures[QStringLiteral("psnr")].toDouble(), 5e-5);
    EXPECT_NEAR(lastOurs[11].toDouble(), figures[QStringLiteral("ssim_y")].toDouble(), 5e-7);
    EXPECT_NEAR(lastOurs[12].toDouble(), figures[QStringLiteral("ms_ssim_y")].toDouble(), 5e-7);
}

TEST_F(CliTest, RdPlotsAPictureOrAnSvgDrawingBesideItsRows) {
    // The same run with a raster and an SVG plot name; the checks below show the kind written
    // follows the extension.
    for (const QString& name : {QStringLiteral("rd.png"), QStringLiteral("rd.svg")}) {
        const CliRun run = Run({QStringLiteral("rd"), kDefaultPicture, QStringLiteral("--points"),
                                QStringLiteral("5"), QStringLiteral("--peers"),
                                QStringLiteral("jpeg"), QStringLiteral("--plot"), name});
        ASSERT_EQ(run.Status, 0) << run;
        EXPECT_TRUE(run.Err.isEmpty()) << run;
        // Five points for each of two coders, wavelet and jpeg, and one line more: the plot is
        // written beside the rows, not instead of them.
        EXPECT_EQ(run.Lines().size(), 11u) << run;
    }
    // The PNG is a 960 x 560 image; the SVG text names JPEG.
    EXPECT_EQ(PixelsOf(Path(QStringLiteral("rd.png"))).size(), QSize(960, 560));
    const QByteArray svg = ReadAll(Path(QStringLiteral("rd.svg")));
    EXPECT_TRUE(svg.startsWith("<?xml") && svg.contains("<svg") && svg.contains("JPEG"))
        << svg.left(200).toStdString();
}

TEST_F(CliTest, RdRefusesWhatItCannotSweep) {
    // Failures of the run: a rate that is not a number, --from above --to, and a file that is not
    // a picture.
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("rd"), kDefaultPicture, QStringLiteral("--to"),
                      QStringLiteral("x")},
          QStringList{QStringLiteral("rd"), kDefaultPicture, QStringLiteral("--from"),
                      QStringLiteral("2"), QStringLiteral("--to"), QStringLiteral("1")},
          QStringList{QStringLiteral("rd"), kData + QStringLiteral("not_a_picture.bmp")}}) {
        const CliRun run = Run(arguments);
        EXPECT_EQ(run.Status, 1) << run;
        EXPECT_TRUE(IsOneErrorLine(run.Err)) << run;
    }
    // An unknown peer is a usage mistake: status 2, kept apart from the status 1 of a failed
    // sweep.
    const CliRun usage = Run(
        {QStringLiteral("rd"), kDefaultPicture, QStringLiteral("--peers"), QStringLiteral("png")});
    EXPECT_EQ(usage.Status, 2) << usage;
}

// One picture that cannot be swept spoils the run: nothing is printed or written, and an
// earlier table stays as it was.
TEST_F(CliTest, RdWritesNothingWhenASweepFails) {
    // 65537 columns by two rows, saved as PNG so it loads; the runs below expect its sweep to fail
    // with its name in the error.
    QImage wide(65537, 2, QImage::Format_RGB888);
    wide.fill(Qt::gray);
    ASSERT_TRUE(wide.save(Path(QStringLiteral("wide.png"))));
    // A table from an earlier run, which a failed run must leave as it is.
    WriteAll(Path(QStringLiteral("rd.csv")), "earlier");
    const QStringList sweep{
        QStringLiteral("rd"),       kData + QStringLiteral("grey16x16_24bit.bmp"),
        QStringLiteral("wide.png"), QStringLiteral("--peers"),
        QStringLiteral("none"),     QStringLiteral("--points"),
        QStringLiteral("3")};
    // Three outputs: the table on stdout, JSON lines, and a CSV file with an SVG plot; none may be
    // written.
    for (const QStringList& outputs :
         {QStringList{}, QStringList{QStringLiteral("--json")},
          QStringList{QStringLiteral("--csv"), QStringLiteral("rd.csv"), QStringLiteral("--plot"),
                      QStringLiteral("rd.svg")}}) {
        const CliRun run = Run(sweep + outputs);
        EXPECT_EQ(run.Status, 1) << run;
        EXPECT_TRUE(IsOneErrorLine(run.Err) && run.Err.contains("\"wide.png\"")) << run;
        EXPECT_TRUE(run.Out.isEmpty()) << run;
    }
    EXPECT_EQ(ReadAll(Path(QStringLiteral("rd.csv"))), QByteArray("earlier"));
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("rd.svg"))));
}

// Pictures are loaded as their sweeps start, on several threads: still the first picture in
// order that cannot be loaded is the one named, and nothing is printed.
TEST_F(CliTest, RdNamesTheFirstPictureThatCannotBeLoaded) {
    const QString good = kData + QStringLiteral("rgb9x7_24bit.bmp");
    // "first.bmp" is never written, so it cannot load; it comes before not_a_picture.bmp, and the
    // error must name it though both fail.
    const CliRun run = Run({QStringLiteral("rd"), good, good, QStringLiteral("first.bmp"), good,
                            kData + QStringLiteral("not_a_picture.bmp"), good,
                            QStringLiteral("--points"), QStringLiteral("3")});
    EXPECT_EQ(run.Status, 1) << run;
    EXPECT_TRUE(IsOneErrorLine(run.Err)) << run;
    EXPECT_TRUE(run.Err.contains("\"first.bmp\": No such file or directory.")) << run;
    EXPECT_TRUE(run.Out.isEmpty()) << run;
}

} // namespace
