// decompress of damaged, truncated and hostile stream files: a picture or one line of error,
// never a crash, and no allocation beyond the codec's limit.
#include "CliRun.h"
#include "codec/CodecParams.h"
#include "shell/Commands.h"
#include "tests/StreamWords.h"

#include <QRandomGenerator>
#include <QtEndian>

#include <cstdint>

namespace {

class DamagedStreamTest : public CliTest {
  protected:
    // The outcome of decoding `bytes` as a stream file.
    CliRun Decode(const QByteArray& bytes) {
        WriteAll(Path(QStringLiteral("damaged.bin")), bytes);
        QFile::remove(Path(QStringLiteral("damaged.bmp")));
        return Run({QStringLiteral("decompress"), QStringLiteral("damaged.bin"),
                    QStringLiteral("-o"), QStringLiteral("damaged.bmp")});
    }

    // A picture, or one line of error and no picture; never a crash.
    void ExpectPictureOrError(const CliRun& run, int& pictures, int& refusals) {
        ASSERT_FALSE(run.Crashed) << run;
        if (run.Status == 0) {
            // Nothing, or the one line that says the file was cut short or holds more words
            // than its word 0 counts (a flipped bit of word 0).
            EXPECT_TRUE(run.Err.isEmpty() ||
                        (IsOneErrorLine(run.Err) &&
                         (run.Err.contains("is truncated: it holds") ||
                          run.Err.contains("that its word 0 counts; the words after those"))))
                << run;
            EXPECT_FALSE(PixelsOf(Path(QStringLiteral("damaged.bmp"))).isNull());
            ++pictures;
        } else {
            EXPECT_EQ(run.Status, 1) << run;
            EXPECT_TRUE(IsOneErrorLine(run.Err)) << run;
            EXPECT_FALSE(QFile::exists(Path(QStringLiteral("damaged.bmp"))));
            ++refusals;
        }
    }

    // The stream the tool writes for the picture at the target.
    QByteArray Stream(const QString& picture, const QString& bpp) {
        const CliRun run = Run({QStringLiteral("compress"), picture, QStringLiteral("--bpp"), bpp,
                                QStringLiteral("-o"), QStringLiteral("whole.bin")});
        EXPECT_EQ(run.Status, 0) << run;
        return ReadAll(Path(QStringLiteral("whole.bin")));
    }
};

// Any prefix of whole words is a stream of its own: it decodes to the picture that a budget of
// that many words gives, and a trailing partial word is no part of it.
TEST_F(DamagedStreamTest, TruncatedStreamDecodesAsASmallerBudget) {
    const QByteArray whole = Stream(kDefaultPicture, QStringLiteral("1"));
    ASSERT_EQ(whole.size(), 512 * 512 / 8);
    const struct {
        int words;
        int strayBytes;
    } cuts[] = {{4, 0}, {5, 3}, {64, 0}, {1000, 1}, {8191, 2}};
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.words);
        CompressTarget target;
        target.ByBytes = true;
        target.Bytes = 4 * cut.words;
        CompressOutcome expected =
            CompressPicture(RgbPictureOf(LoadPicture(kDefaultPicture)), target,
                            Path(QStringLiteral("budget.bin")).toStdString());

        const CliRun run = Decode(whole.left(4 * cut.words + cut.strayBytes));
        ASSERT_EQ(run.Status, 0) << run;
        EXPECT_EQ(run.Err, QStringLiteral("wavelet-cli: The stream file \"damaged.bin\" is "
                                          "truncated: it holds "
                                          "%1 of its 8192 words; the picture is decoded from "
                                          "those.\n")
                               .arg(cut.words)
                               .toUtf8());
        EXPECT_EQ(PixelsOf(Path(QStringLiteral("damaged.bmp"))),
                  PictureFromImage(expected.Decoded));
    }
}

TEST_F(DamagedStreamTest, EveryCutOfAStreamGivesAPictureOrAnError) {
    const QByteArray whole = Stream(kData + "rgb9x7_24bit.bmp", QStringLiteral("16"));
    ASSERT_GT(whole.size(), 4 * kMinBudgetWords);
    int pictures = 0, refusals = 0;
    for (qsizetype n = 0; n < whole.size(); ++n) {
        SCOPED_TRACE(n);
        const CliRun run = Decode(whole.left(n));
        ExpectPictureOrError(run, pictures, refusals);
        // Without word 0 and the three header words there is nothing to decode.
        if (n < 4 * kMinBudgetWords) {
            EXPECT_EQ(run.Status, 1) << run;
        }
    }
    EXPECT_GT(pictures, 0);
    EXPECT_GT(refusals, 0);
}

TEST_F(DamagedStreamTest, FlippedBitsGiveAPictureOrAnError) {
    const QByteArray whole = Stream(kData + "rgb9x7_24bit.bmp", QStringLiteral("16"));
    int pictures = 0, refusals = 0;
    for (qsizetype bit = 0; bit < 8 * whole.size(); ++bit) {
        // Every bit of the header's words, one bit per byte of the passes.
        if (bit >= 32 * kMinBudgetWords && bit % 8 != (bit / 8) % 8) continue;
        SCOPED_TRACE(bit);
        QByteArray flipped = whole;
        flipped[bit / 8] = char(flipped[bit / 8] ^ (1 << (bit % 8)));
        ExpectPictureOrError(Decode(flipped), pictures, refusals);
    }
    EXPECT_GT(pictures, 0);
    EXPECT_GT(refusals, 0);
}

TEST_F(DamagedStreamTest, HostileHeadersAreRefusedBeforeAnythingIsAllocated) {
    const struct {
        QByteArray stream;
        const char* says;
    } cases[] = {
        {Header(65535, 65535, 1, 5, 0), "65535 x 65535"},
        // One row of samples more than the limit.
        {Header(65535, 4097, 1, 5, 0), "65535 x 4097"},
        {Header(0, 7, 1, 5, 0), "0 x 7"},
        {Header(9, 0, 1, 5, 0), "9 x 0"},
        {Header(9, 7, 1, 5, 100), "Partition 100"},
        {Header(9, 7, 1, 0, -3), "Levels + Partition"},
        {QByteArray(16, '\0'), "0 x 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        const CliRun run = Decode(c.stream);
        EXPECT_FALSE(run.Crashed);
        EXPECT_EQ(run.Status, 1) << run;
        EXPECT_TRUE(IsOneErrorLine(run.Err)) << run;
        EXPECT_TRUE(run.Err.contains(c.says)) << run;
        EXPECT_FALSE(QFile::exists(Path(QStringLiteral("damaged.bmp"))));
    }
    // A cap set for untrusted streams refuses a header above it, and accepts one at it.
    for (const char* cap : {"63", "64"}) {
        WriteAll(Path(QStringLiteral("capped.bin")), Header(8, 8, 1, 2, 0));
        const CliRun capped =
            Run({QStringLiteral("decompress"), QStringLiteral("capped.bin"), QStringLiteral("-o"),
                 QStringLiteral("capped.bmp"), QStringLiteral("--max-pixels"), cap});
        EXPECT_EQ(capped.Status, QByteArray(cap) == "63" ? 1 : 0) << capped;
        if (capped.Status == 1) {
            EXPECT_TRUE(IsOneErrorLine(capped.Err));
            EXPECT_TRUE(capped.Err.contains("more than the 63 pixels allowed")) << capped;
        }
    }
    // The widest picture a header can describe is within the limit: a header alone gives it.
    const CliRun run = Decode(Header(65535, 1, 1, 5, 0));
    EXPECT_EQ(run.Status, 0) << run;
    EXPECT_EQ(PixelsOf(Path(QStringLiteral("damaged.bmp"))).size(), QSize(65535, 1));
}

// Words after those that word 0 counts are no part of the stream: a stream followed by 4 KiB
// of random bytes decodes, maps and traces as the stream alone, and each command says so in
// one line. A stream that filled its budget would read on into them; one that did not never
// reaches them.
TEST_F(DamagedStreamTest, WordsAfterTheStreamAreNotReadAndSaidSo) {
    QRandomGenerator random(30);
    QByteArray garbage(4096, '\0');
    for (char& byte : garbage)
        byte = static_cast<char>(random.bounded(256));
    for (const char* bpp : {"1", "24"}) {
        SCOPED_TRACE(bpp);
        const QByteArray whole = Stream(kDefaultPicture, QString::fromLatin1(bpp));
        const uint32_t word0 = qFromLittleEndian<uint32_t>(whole.constData());
        // At 1 bpp the stream fills its budget: word 0 is the budget and the file's length.
        const int counted = int(word0) + (QByteArray(bpp) == "1" ? 0 : 1);
        ASSERT_EQ(whole.size(), 4 * counted);
        WriteAll(Path(QStringLiteral("alone.bin")), whole);
        WriteAll(Path(QStringLiteral("more.bin")), whole + garbage);
        const QByteArray note =
            QStringLiteral("wavelet-cli: The stream file \"more.bin\" holds %1 words, more than "
                           "the %2 that its word 0 counts; the words after those are not read.\n")
                .arg(counted + 1024)
                .arg(counted)
                .toUtf8();
        const auto run = [&](const QString& command, const QString& stream) {
            return Run(command == QStringLiteral("decompress")
                           ? QStringList{command, stream, QStringLiteral("-o"), stream + ".bmp"}
                           : QStringList{command, stream});
        };
        for (const QString& command :
             {QStringLiteral("decompress"), QStringLiteral("stats"), QStringLiteral("trace")}) {
            SCOPED_TRACE(command.toStdString());
            const CliRun alone = run(command, QStringLiteral("alone.bin"));
            const CliRun more = run(command, QStringLiteral("more.bin"));
            ASSERT_EQ(alone.Status, 0) << alone;
            ASSERT_EQ(more.Status, 0) << more;
            EXPECT_TRUE(alone.Err.isEmpty()) << alone;
            EXPECT_EQ(more.Err, note) << more;
            if (command == QStringLiteral("trace")) {
                EXPECT_EQ(more.Out, alone.Out);
            }
            // stats says how many words the file holds; the rest is the stream's.
            if (command == QStringLiteral("stats")) {
                EXPECT_TRUE(more.Out.contains(
                    QStringLiteral("Words: %1 in the file, ").arg(counted + 1024).toUtf8()))
                    << more;
                EXPECT_EQ(QByteArray(more.Out).replace(
                              QByteArray::number(counted + 1024) + " in the file",
                              QByteArray::number(counted) + " in the file"),
                          alone.Out);
            }
        }
        EXPECT_EQ(PixelsOf(Path(QStringLiteral("more.bin.bmp"))),
                  PixelsOf(Path(QStringLiteral("alone.bin.bmp"))));
    }
}

} // namespace
