// The peak memory of wavelet-cli's subcommands, in bytes a pixel: a run on a moderate picture or
// stream against a run on an 8 x 8 one, so that what every run holds (the program, Qt) drops
// out. The caps are the README's.
#include "CliRun.h"
#include "tests/StreamWords.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <thread>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

class MemoryCliTest : public CliTest {
  protected:
    // The peak resident memory of one run of the tool with these arguments, in bytes; -1 when
    // it did not run to a status of 0. GNU time measures it from a process of its own: a child
    // of this process would count this process's memory too, which it had until it started
    // the tool.
    static int64_t PeakBytes(const QStringList& arguments) {
        QProcess process;
        process.start(
            QStringLiteral("/usr/bin/time"),
            QStringList{QStringLiteral("-f"), QStringLiteral("%M"), QStringLiteral(WAVELET_CLI)} +
                arguments);
        // A guard against a hung run, not a measure of speed.
        if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0)
            return -1;
        const QList<QByteArray> lines = process.readAllStandardError().trimmed().split('\n');
        bool number = false;
        const int64_t kilobytes = lines.last().toLongLong(&number);
        return number ? kilobytes * 1024 : -1;
    }

    // A 24-bit bitmap of pseudo-random pixels, which no coding squeezes below its target.
    QString Noise(const QString& name, int side) const {
        QImage picture(side, side, QImage::Format_RGB888);
        uint32_t state = uint32_t(side);
        for (int y = 0; y < side; ++y) {
            uchar* row = picture.scanLine(y);
            for (int x = 0; x < 3 * side; ++x) {
                state = state * 1103515245u + 12345u;
                row[x] = uchar(state >> 24);
            }
        }
        const QString path = Path(name);
        EXPECT_TRUE(picture.save(path, "BMP"));
        return path;
    }

    // A stream file of word 0 and a header alone: a colour picture of side x side.
    QString HeaderOnly(const QString& name, uint32_t side) const {
        const QString path = Path(name);
        WriteAll(path, Header(side, side, 1, 5, 0));
        return path;
    }
};

TEST_F(MemoryCliTest, EverySubcommandKeepsToItsBytesAPixel) {
    if (kSanitized) GTEST_SKIP() << "the sanitizers' own memory would be counted";
    constexpr int kSide = 2048;
    const double pixels = double(kSide) * kSide;
    const QString small = Noise(QStringLiteral("small.bmp"), 8);
    const QString large = Noise(QStringLiteral("large.bmp"), kSide);
    const QString smallStream = HeaderOnly(QStringLiteral("small.bin"), 8);
    const QString largeStream = HeaderOnly(QStringLiteral("large.bin"), kSide);
    const QString out = Path(QStringLiteral("out.bin"));
    const double cores = std::max(1u, std::thread::hardware_concurrency());
    const QString decoded = Path(QStringLiteral("decoded.bmp"));
    const struct {
        const char* name;
        QStringList arguments; // %1 stands for the picture or stream
        bool stream;
        double cap;
    } cases[] = {
        // The picture as loaded (3 bytes a pixel) stays beside the coding for the measures in
        // RGB and the structural ones.
        {"compress", {"compress", "%1", "--bpp", "4", "-o", out}, false, 9},
        {"compress --decoded",
         {"compress", "%1", "--bpp", "4", "-o", out, "--decoded", decoded},
         false,
         9},
        {"decompress", {"decompress", "%1", "-o", decoded}, true, 8},
        // The map needs the counts the passes keep, not the coefficients.
        {"stats", {"stats", "%1"}, true, 2},
        {"trace", {"trace", "%1"}, true, 2},
        // The picture held once; each worker (one a core for a picture alone) holds our stream
        // at 8 bits per pixel and a cut of it, or a point of JPEG's.
        {"rd", {"rd", "%1", "--peers", "jpeg", "--points", "2"}, false, 3.0 + 13.0 * cores},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto with = [&](const QString& input) {
            QStringList arguments = c.arguments;
            arguments.replaceInStrings(QStringLiteral("%1"), input);
            return PeakBytes(arguments);
        };
        const int64_t base = with(c.stream ? smallStream : small);
        const int64_t peak = with(c.stream ? largeStream : large);
        ASSERT_GT(base, 0);
        ASSERT_GT(peak, 0);
        EXPECT_LE(double(peak - base) / pixels, c.cap) << peak << " bytes against " << base;
    }
}

// bd holds the table and, for each row, its point; for each picture and coder, its name; for each
// line it prints, its text. Of rd's rows, each is many bytes for a point; a picture of its own
// every four short rows is the most a table holds. A field is held alone, however many a line
// has.
TEST_F(MemoryCliTest, BdKeepsToItsBytesATableByte) {
    if (kSanitized) GTEST_SKIP() << "the sanitizers' own memory would be counted";
    constexpr qsizetype kBytes = 16 << 20;
    // A table of a header line and then the rows of picture 0, 1, ... up to `bytes`.
    const auto table = [&](const QString& name, const QByteArray& header,
                           const std::function<QByteArray(int)>& picture, qsizetype bytes) {
        QByteArray text = header;
        int i = 0;
        do
            text += picture(i++);
        while (text.size() < bytes);
        WriteAll(Path(name), text);
        return Path(name);
    };
    const auto rd = [](int i) {
        QByteArray rows;
        for (const char* coder : {"jpeg2000", "wavelet"})
            for (int point = 1; point <= 40; ++point)
                rows += "/home/someone/pictures/picture" + QByteArray::number(i) + ".png," + coder +
                        "," + QByteArray::number(point * 10) + "," +
                        QByteArray::number(point * 40) + "," +
                        QByteArray::number(0.01 * point, 'f', 6) + ",12.3456," +
                        QByteArray::number(30.0 + 0.1 * point, 'f', 4) +
                        ",13.4567,29.1234,31.1234,0.9123,0.9234,0.9345\n";
        return rows;
    };
    const QByteArray rdHeader = "picture,coder,setting,bytes,bpp,mse_yuv,psnr_yuv,mse_rgb,psnr_rgb,"
                                "psnr_y,ssim_rgb,ssim_y,ms_ssim_y\n";
    const auto shortRows = [](const QByteArray& extra) {
        return [extra](int i) {
            const QByteArray p = "p" + QByteArray::number(i, 16);
            return p + ",jpeg2000,1,30" + extra + "\n" + p + ",jpeg2000,2,33" + extra + "\n" + p +
                   ",w,1,31" + extra + "\n" + p + ",w,2,34" + extra + "\n";
        };
    };
    const QByteArray manyColumns(1 << 21, ',');
    const struct {
        const char* name;
        QString table;
        double cap;
    } cases[] = {
        {"rd's rows", table(QStringLiteral("rd.csv"), rdHeader, rd, kBytes), 2},
        {"a picture every four rows",
         table(QStringLiteral("pictures.csv"), "picture,coder,bpp,psnr_yuv\n", shortRows({}),
               kBytes),
         17},
        {"two million columns",
         table(QStringLiteral("columns.csv"), "picture,coder,bpp,psnr_yuv" + manyColumns + "\n",
               shortRows(manyColumns), kBytes),
         2},
    };
    const int64_t base =
        PeakBytes({QStringLiteral("bd"), table(QStringLiteral("small.csv"), rdHeader, rd, 0)});
    ASSERT_GT(base, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t peak = PeakBytes({QStringLiteral("bd"), c.table});
        ASSERT_GT(peak, 0);
        EXPECT_LE(double(peak - base) / double(QFileInfo(c.table).size()), c.cap)
            << peak << " bytes against " << base;
    }
}

} // namespace
