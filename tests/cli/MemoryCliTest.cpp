// The peak memory of wavelet-cli's subcommands, in bytes a pixel: a run on a moderate picture or
// stream against a run on an 8 x 8 one, so that what every run holds (the program, Qt) drops
// out. The caps are the README's.
#include "CliRun.h"
#include "tests/StreamWords.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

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

    // A file of `bytes` that holds a header of a colour picture of side x side and nothing but
    // 0s after it, its word 0 counting every word of it as a stream that filled its budget. The
    // file system stores none of the 0s: the file is made larger with ftruncate.
    QString Sparse(const QString& name, uint32_t side, int64_t bytes) const {
        const QString path = Path(name);
        const auto words = static_cast<uint32_t>(bytes / 4);
        QByteArray header = Header(side, side, 1, 5, 0);
        qToLittleEndian(words, header.data());
        qToLittleEndian(static_cast<uint16_t>(words), header.data() + 6);
        WriteAll(path, header);
        const int file = open(QFile::encodeName(path).constData(), O_WRONLY);
        EXPECT_GE(file, 0);
        EXPECT_EQ(ftruncate(file, bytes), 0);
        close(file);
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

// A file far larger than its stream is read only as far as its passes go: a 2 GiB file whose
// word 0 counts all of it, and whose header claims the largest picture, costs what its stream
// does. decompress decodes a picture of the size claimed, which is kept smaller.
TEST_F(MemoryCliTest, AFileLargerThanItsStreamCostsNoMoreThanItsStream) {
    if (kSanitized) GTEST_SKIP() << "the sanitizers' own memory would be counted";
    constexpr int64_t kBytes = int64_t(2) << 30;
    const QString small = HeaderOnly(QStringLiteral("small.bin"), 8);
    const QString output = Path(QStringLiteral("decoded.bmp"));
    const struct {
        const char* name;
        QStringList arguments; // %1 stands for the stream
        uint32_t side;
        double cap;
    } cases[] = {
        {"stats", {"stats", "%1"}, 16384, 2},
        {"stats --json", {"stats", "%1", "--json"}, 16384, 2},
        {"trace", {"trace", "%1"}, 16384, 2},
        {"trace --json", {"trace", "%1", "--json"}, 16384, 2},
        {"decompress", {"decompress", "%1", "-o", output}, 4096, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString large = Sparse(QStringLiteral("large.bin"), c.side, kBytes);
        ASSERT_EQ(QFileInfo(large).size(), kBytes);
        const auto with = [&](const QString& input) {
            QStringList arguments = c.arguments;
            arguments.replaceInStrings(QStringLiteral("%1"), input);
            return PeakBytes(arguments);
        };
        const int64_t base = with(small);
        const int64_t peak = with(large);
        ASSERT_GT(base, 0);
        ASSERT_GT(peak, 0);
        const double pixels = double(c.side) * c.side;
        EXPECT_LE(double(peak - base) / pixels, c.cap) << peak << " bytes against " << base;
    }
}

// trace prints each visit as it reads it: a block grid of partition 127 has some 300,000 of
// them, and the memory they would take grows with the stream, not with the picture.
TEST_F(MemoryCliTest, TraceKeepsToItsCapWhateverThePartition) {
    if (kSanitized) GTEST_SKIP() << "the sanitizers' own memory would be counted";
    constexpr int kSide = 2048;
    const QString small = HeaderOnly(QStringLiteral("small.bin"), 8);
    const QString stream = Path(QStringLiteral("grid.bin"));
    const CliRun compressed =
        Run({QStringLiteral("compress"), Noise(QStringLiteral("large.bmp"), kSide),
             QStringLiteral("--bpp"), QStringLiteral("4"), QStringLiteral("--partition"),
             QStringLiteral("127"), QStringLiteral("-o"), stream});
    ASSERT_EQ(compressed.Status, 0) << compressed;
    for (const QStringList& options : {QStringList(), QStringList{QStringLiteral("--json")}}) {
        SCOPED_TRACE(options.join(' ').toStdString());
        const int64_t base = PeakBytes(QStringList{QStringLiteral("trace"), small} + options);
        const int64_t peak = PeakBytes(QStringList{QStringLiteral("trace"), stream} + options);
        ASSERT_GT(base, 0);
        ASSERT_GT(peak, 0);
        EXPECT_LE(double(peak - base) / (double(kSide) * kSide), 2.0)
            << peak << " bytes against " << base;
    }
}

} // namespace
