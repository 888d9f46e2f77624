// Loading pictures and the bitmap bridge.
#include "shell/Picture.h"
#include "codec/CodecParams.h"
#include "tests/EncodedPicture.h"

#include <gtest/gtest.h>

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtEndian>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kData = QStringLiteral(WAVELET_TEST_DATA "/");

// The pixels of the 9 x 7 fixtures, R,G,B per pixel, top row first.
std::vector<std::array<int, 3>> ExpectedPixels() {
    std::ifstream file(WAVELET_TEST_DATA "/rgb9x7_pixels.txt");
    std::vector<std::array<int, 3>> pixels;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream row(line);
        std::string pixel;
        while (row >> pixel) {
            std::array<int, 3> rgb{};
            std::sscanf(pixel.c_str(), "%d,%d,%d", &rgb[0], &rgb[1], &rgb[2]);
            pixels.push_back(rgb);
        }
    }
    return pixels;
}

class PictureFormatTest : public testing::TestWithParam<const char*> {};

TEST_P(PictureFormatTest, ReadsTheSamePixelsFromEveryLayout) {
    const QImage picture = LoadPicture(kData + QString::fromLatin1(GetParam()));
    EXPECT_EQ(picture.format(), QImage::Format_RGB888);
    cImage image;
    ReadPictureRGB(image, picture);
    ASSERT_EQ(image.Width, 9);
    ASSERT_EQ(image.Height, 7);
    const auto expected = ExpectedPixels();
    ASSERT_EQ(expected.size(), 63u);
    for (size_t i = 0; i < 63; ++i) {
        EXPECT_EQ(image.Plane0[i], expected[i][0]) << "pixel " << i;
        EXPECT_EQ(image.Plane1[i], expected[i][1]) << "pixel " << i;
        EXPECT_EQ(image.Plane2[i], expected[i][2]) << "pixel " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, PictureFormatTest,
                         testing::Values("rgb9x7_24bit.bmp", "rgb9x7_24bit_topdown.bmp",
                                         "rgb9x7_32bit.bmp", "rgb9x7_8bit_palette.bmp"));

// A name as Qt holds it, or as the file system's bytes.
template <typename Name> std::string LoadError(const Name& path) {
    try {
        LoadPicture(path);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return {};
}

QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
    return path;
}

// A picture with detail everywhere, so that its compressed data runs through the whole file.
QImage Pattern(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb((x * 37 + y * 11) & 255, (x * y) & 255, (x ^ y) * 5 & 255));
    return picture;
}

// The picture's rows, without what else a picture holds (its colour space) or the padding
// after each row.
QByteArray Pixels(const QImage& picture) {
    QByteArray rows;
    for (int y = 0; y < picture.height(); ++y)
        rows.append(reinterpret_cast<const char*>(picture.constScanLine(y)),
                    (picture.width() * picture.depth() + 7) / 8);
    return rows;
}

// What Qt's message handler receives while it lives, recorded instead of printed.
class RecordedMessages {
  public:
    RecordedMessages() : Previous(qInstallMessageHandler(Record)) { Messages().clear(); }
    ~RecordedMessages() { qInstallMessageHandler(Previous); }
    RecordedMessages(const RecordedMessages&) = delete;
    RecordedMessages& operator=(const RecordedMessages&) = delete;

    static QStringList& Messages() {
        static QStringList messages;
        return messages;
    }

  private:
    static void Record(QtMsgType, const QMessageLogContext&, const QString& message) {
        Messages() << message;
    }
    QtMessageHandler Previous;
};

uint32_t Crc32(const QByteArray& bytes) {
    uint32_t crc = 0xFFFFFFFF;
    for (char byte : bytes) {
        crc ^= uchar(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
    return ~crc;
}

QByteArray BigEndian32(uint32_t value) {
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// A PNG chunk; a wrong check sum when `damaged`.
QByteArray PngChunk(const char* type, const QByteArray& data, bool damaged = false) {
    const QByteArray typed = QByteArray(type, 4) + data;
    return BigEndian32(uint32_t(data.size())) + typed + BigEndian32(Crc32(typed) ^ damaged);
}

// The PNG signature and header chunk are 33 bytes.
constexpr int kPngHeaderEnd = 33;

// A PNG of 8-bit RGB whose header announces width x height, and one empty data chunk.
QByteArray PngHeaderOnly(uint32_t width, uint32_t height) {
    const QByteArray header =
        BigEndian32(width) + BigEndian32(height) + QByteArray("\x08\x02\0\0\0", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", header) + PngChunk("IDAT", {}) +
           PngChunk("IEND", {});
}

// A bitmap file header and 40-byte info header announcing width x height at `bits` bits per
// pixel, uncompressed, followed by `pixelBytes` zero bytes.
QByteArray BitmapHeader(int32_t width, int32_t height, uint16_t bits, int pixelBytes) {
    QByteArray bmp(54 + pixelBytes, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    qToLittleEndian<uint32_t>(uint32_t(bmp.size()), bmp.data() + 2);
    qToLittleEndian<uint32_t>(54, bmp.data() + 10);
    qToLittleEndian<uint32_t>(40, bmp.data() + 14);
    qToLittleEndian(width, bmp.data() + 18);
    qToLittleEndian(height, bmp.data() + 22);
    qToLittleEndian<uint16_t>(1, bmp.data() + 26);
    qToLittleEndian(bits, bmp.data() + 28);
    return bmp;
}

// Formats beyond Qt's own come from its image plugins (qt6-image-formats-plugins): a TIFF and a
// lossless WebP hold the pattern's pixels exactly.
TEST(PictureTest, ReadsThePluginFormats) {
    QTemporaryDir dir;
    const QImage pattern = Pattern(64, 48);
    for (const char* format : {"tiff", "webp"}) {
        SCOPED_TRACE(format);
        const QString path = dir.filePath(QStringLiteral("pattern.") + QString::fromLatin1(format));
        QImageWriter writer(path, format);
        // Qt's WebP writer is lossless at quality 100.
        writer.setQuality(100);
        ASSERT_TRUE(writer.write(pattern)) << writer.errorString().toStdString();
        const QImage loaded = LoadPicture(path);
        EXPECT_EQ(loaded.format(), QImage::Format_RGB888);
        EXPECT_EQ(Pixels(loaded), Pixels(pattern));
    }
}

TEST(PictureTest, RefusesDamagedPicturesNamingTheFile) {
    struct Case {
        QString file;
        const char* says;
    };
    QTemporaryDir dir;
    const QString empty = dir.filePath(QStringLiteral("empty.bmp"));
    QFile(empty).open(QIODevice::WriteOnly);
    const QString folder = dir.filePath(QStringLiteral("folder.bmp"));
    ASSERT_TRUE(QDir().mkdir(folder));
    // A reader would wait on a pipe until something writes to it.
    const QString pipe = dir.filePath(QStringLiteral("pipe.png"));
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QImage pattern = Pattern(64, 48);
    const QByteArray jpeg = Encoded(pattern, "jpg");
    const QByteArray png = Encoded(pattern, "png");
    QByteArray flipped = png;
    flipped[png.indexOf("IDAT") + 20] = char(flipped[png.indexOf("IDAT") + 20] ^ 0x55);
    const Case cases[] = {
        {kData + "rgb9x7_24bit_truncated.bmp", "truncated"},
        {kData + "not_a_picture.bmp", "Unsupported image format"},
        {kData + "missing.bmp", "\": No such file or directory."},
        {empty, "empty.bmp"},
        {folder, "\": it is a folder."},
        {pipe, "\": it is a named pipe."},
        // The JPEG reader fills the rows after the cut with grey and only warns.
        {WriteFile(dir, "cut.jpg", jpeg.left(jpeg.size() * 2 / 3)),
         "its data is damaged: Corrupt JPEG data"},
        {WriteFile(dir, "cut.png", png.left(png.size() / 2)), "(libpng error: "},
        {WriteFile(dir, "flipped.png", flipped), "(libpng error: IDAT: "},
    };
    RecordedMessages recorded;
    for (const Case& c : cases) {
        const std::string error = LoadError(c.file);
        EXPECT_NE(error.find(QFileInfo(c.file).fileName().toStdString()), std::string::npos)
            << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    // What the readers said is in the errors alone.
    EXPECT_EQ(recorded.Messages(), QStringList());
}

// A name's bytes open the file, whether or not they are UTF-8, and every check reads that one
// opening; messages show the bytes escaped.
TEST(PictureTest, LoadsAFileByItsNamesBytes) {
    QTemporaryDir dir;
    const std::string folder = QFile::encodeName(dir.path()).toStdString() + '/';
    for (const char* fixture : {"rgb9x7_24bit.bmp", "rgb9x7_8bit_palette.bmp"}) {
        SCOPED_TRACE(fixture);
        const std::string named = folder + "\xFF" + fixture;
        std::filesystem::copy_file(WAVELET_TEST_DATA "/" + std::string(fixture), named);
        EXPECT_EQ(LoadPicture(named), LoadPicture(kData + fixture));
    }
    const std::string cut = folder + "cut\xFF.bmp";
    std::filesystem::copy_file(WAVELET_TEST_DATA "/rgb9x7_24bit_truncated.bmp", cut);
    EXPECT_NE(LoadError(cut).find("\"" + folder + "cut\\xFF.bmp\": the file is truncated"),
              std::string::npos)
        << LoadError(cut);
    EXPECT_EQ(LoadError(folder + "missing\xFF"),
              "Cannot load the picture \"" + folder + "missing\\xFF\": No such file or directory.");
    // QDir cannot name what is not UTF-8.
    std::filesystem::remove_all(folder);
}

// The refusal of a picture above the codec's limit.
std::string AboveTheLimit(int64_t width, int64_t height) {
    return std::to_string(width) + " x " + std::to_string(height) + " pixels, more than the " +
           std::to_string(kMaxPictureSamples) + " (16384 x 16384)";
}

TEST(PictureTest, RefusesHugeAndHostileHeadersBeforeDecoding) {
    QTemporaryDir dir;
    const int32_t most = std::numeric_limits<int32_t>::max();
    const int32_t least = std::numeric_limits<int32_t>::min();
    const struct {
        QString file;
        std::string says;
    } cases[] = {
        {WriteFile(dir, "huge.png", PngHeaderOnly(20000, 20000)), AboveTheLimit(20000, 20000)},
        {WriteFile(dir, "huge.bmp", BitmapHeader(20000, 20000, 24, 16)),
         AboveTheLimit(20000, 20000)},
        {WriteFile(dir, "wide.png", PngHeaderOnly(16385, 16384)), AboveTheLimit(16385, 16384)},
        // Hostile bitmap headers: the rows' length in bytes would overflow 64 bits, or the
        // bit count is one the reader does not know.
        {WriteFile(dir, "most.bmp", BitmapHeader(most, most, 32, 16)), AboveTheLimit(most, most)},
        {WriteFile(dir, "least.bmp", BitmapHeader(most, least, 32, 16)),
         AboveTheLimit(most, -int64_t(least))},
        {WriteFile(dir, "tall.bmp", BitmapHeader(1, most, 24, 16)), AboveTheLimit(1, most)},
        {WriteFile(dir, "bits.bmp", BitmapHeader(most, most, 65535, 16)),
         "bits.bmp\": Unable to read image data."},
        {WriteFile(dir, "full.bmp", BitmapHeader(16384, 16384, 32, 16)),
         "truncated: it holds 70 bytes, but its header announces 16384 rows of 65536 bytes"},
    };
    for (const auto& c : cases) {
        const std::string error = LoadError(c.file);
        EXPECT_NE(error.find(QFileInfo(c.file).fileName().toStdString()), std::string::npos)
            << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

// A PNG of width x height pixels, 8-bit RGB, of the picture's rows (none when it has none).
QByteArray Png(uint32_t width, uint32_t height, const QImage& picture) {
    QByteArray rows;
    for (int y = 0; y < picture.height(); ++y)
        rows.append('\0').append(reinterpret_cast<const char*>(picture.constScanLine(y)),
                                 3 * picture.width());
    const QByteArray header =
        BigEndian32(width) + BigEndian32(height) + QByteArray("\x08\x02\0\0\0", 5);
    // qCompress puts the length before zlib's stream.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", header) +
           PngChunk("IDAT", qCompress(rows).mid(4)) + PngChunk("IEND", {});
}

// An MNG of one frame, frameWidth x frameHeight, holding one image made as Png makes it (its
// chunks from IHDR to IEND), magnified `magnified` times each way when that is above 1.
QByteArray Mng(uint32_t frameWidth, uint32_t frameHeight, const QByteArray& png,
               uint16_t magnified = 1) {
    // Ticks per second, then no layer, frame or play time counts and no simplicity profile.
    const QByteArray header =
        BigEndian32(frameWidth) + BigEndian32(frameHeight) + BigEndian32(1000) + QByteArray(16, 0);
    QByteArray mng = QByteArray("\x8AMNG\r\n\x1A\n", 8) + PngChunk("MHDR", header);
    if (magnified > 1) {
        // Object 0, the image that follows, by method 1 (pixel replication).
        const QByteArray magn =
            QByteArray("\0\0\0\0\x01", 5) + char(magnified >> 8) + char(magnified & 255);
        mng += PngChunk("MAGN", magn);
    }
    return mng + png.mid(8) + PngChunk("MEND", {});
}

// An icon file holding one PNG icon.
QByteArray Icns(const QByteArray& png) {
    return QByteArray("icns") + BigEndian32(uint32_t(16 + png.size())) + QByteArray("ic07") +
           BigEndian32(uint32_t(8 + png.size())) + png;
}

// Qt's MNG and ICNS readers tell no size before decoding; what they decode loads as it is.
TEST(PictureTest, ReadsPicturesWhoseReaderTellsNoSize) {
    QTemporaryDir dir;
    const QImage pattern = Pattern(16, 16);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"pattern.mng", Mng(16, 16, Png(16, 16, pattern))},
        {"pattern.icns", Icns(Png(16, 16, pattern))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage picture = LoadPicture(WriteFile(dir, QString::fromLatin1(c.name), c.bytes));
        EXPECT_EQ(Pixels(picture), Pixels(pattern));
    }
}

// A picture whose reader tells no size first is refused when it has more pixels than the codec
// takes: from the MNG's chunks before libmng allocates anything, else by the allocation limit
// for 32 bits a pixel.
TEST(PictureTest, RefusesHugePicturesWhoseReaderTellsNoSize) {
    QTemporaryDir dir;
    const QByteArray tiny = Png(1, 1, Pattern(1, 1));
    const struct {
        const char* name;
        QByteArray bytes;
        std::string says;
    } cases[] = {
        // Some 120 bytes that cost 2 GB and seconds in libmng before Qt refused them.
        {"frame.mng", Mng(49417, 10759, tiny), AboveTheLimit(49417, 10759)},
        {"image.mng", Mng(1, 1, PngHeaderOnly(49417, 10759)), AboveTheLimit(49417, 10759)},
        // libmng's magnified buffer would overflow its 32-bit size.
        {"magnified.mng", Mng(16, 16, tiny, 65535), AboveTheLimit(65535, 65535)},
        {"huge.icns", Icns(PngHeaderOnly(16385, 16384)), "allocation limit of 1024 megabytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string error = LoadError(WriteFile(dir, QString::fromLatin1(c.name), c.bytes));
        EXPECT_NE(error.find(c.name), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

// Reports about a picture's metadata leave its pixels whole: the picture loads as if the file
// were intact, and nothing is printed.
TEST(PictureTest, WarningsAboutMetadataAloneDoNotRefuseAPicture) {
    QTemporaryDir dir;
    const QImage pattern = Pattern(16, 8);
    const QByteArray png = Encoded(pattern, "png");
    QImage profiled = pattern;
    profiled.setColorSpace(QColorSpace::SRgb);
    const QByteArray jpeg = Encoded(profiled, "jpg");
    // The profile follows "ICC_PROFILE\0" and two bytes of numbering; its signature is at 36.
    QByteArray badProfile = jpeg;
    badProfile[jpeg.indexOf("ICC_PROFILE") + 14 + 36] = 'x';
    QByteArray laterJfif = jpeg;
    laterJfif[jpeg.indexOf("JFIF") + 5] = 2;
    const struct {
        const char* name;
        QByteArray intact;
        QByteArray warned;
    } cases[] = {
        {"text.png", png, QByteArray(png).insert(kPngHeaderEnd, PngChunk("tEXt", "a", true))},
        {"profile.jpg", jpeg, badProfile},
        {"jfif.jpg", jpeg, laterJfif},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString warned = WriteFile(dir, QString::fromLatin1(c.name), c.warned);
        RecordedMessages recorded;
        ASSERT_FALSE(QImage(warned).isNull());
        // The case is real: the reader warns.
        ASSERT_FALSE(recorded.Messages().isEmpty());
        recorded.Messages().clear();
        const QImage picture = LoadPicture(warned);
        EXPECT_EQ(recorded.Messages(), QStringList());
        const QString intact =
            WriteFile(dir, QStringLiteral("intact.") + QFileInfo(warned).suffix(), c.intact);
        EXPECT_EQ(Pixels(picture), Pixels(LoadPicture(intact)));
    }
}

TEST(PictureTest, DebugMessagesAskedForStillReachTheHandler) {
    QImage profiled = Pattern(4, 4);
    profiled.setColorSpace(QColorSpace::SRgb);
    QTemporaryDir dir;
    const QString path = WriteFile(dir, QStringLiteral("profiled.jpg"), Encoded(profiled, "jpg"));
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.icc.debug=true"));
    RecordedMessages recorded;
    EXPECT_EQ(LoadPicture(path).size(), QSize(4, 4));
    QLoggingCategory::setFilterRules(QString());
    EXPECT_FALSE(recorded.Messages().isEmpty());
}

// What a sanitizer or libFuzzer writes to descriptor 2 while a reader runs reaches standard
// error at once: a load leaves the descriptor as it is. A debug message, which goes on to the
// handler during the load, looks at it then.
class DescriptorAtMessages {
  public:
    DescriptorAtMessages() : Previous(qInstallMessageHandler(Look)) { Seen().clear(); }
    ~DescriptorAtMessages() { qInstallMessageHandler(Previous); }
    DescriptorAtMessages(const DescriptorAtMessages&) = delete;
    DescriptorAtMessages& operator=(const DescriptorAtMessages&) = delete;

    // The file behind descriptor 2 at each message, as device and inode.
    static std::vector<std::pair<dev_t, ino_t>>& Seen() {
        static std::vector<std::pair<dev_t, ino_t>> seen;
        return seen;
    }
    static std::pair<dev_t, ino_t> Now() {
        struct stat status {};
        fstat(STDERR_FILENO, &status);
        return {status.st_dev, status.st_ino};
    }

  private:
    static void Look(QtMsgType, const QMessageLogContext&, const QString&) {
        Seen().push_back(Now());
    }
    QtMessageHandler Previous;
};

TEST(PictureTest, StandardErrorStaysInPlaceDuringALoad) {
    QImage profiled = Pattern(4, 4);
    profiled.setColorSpace(QColorSpace::SRgb);
    QTemporaryDir dir;
    const QString path = WriteFile(dir, QStringLiteral("profiled.jpg"), Encoded(profiled, "jpg"));
    const std::pair<dev_t, ino_t> before = DescriptorAtMessages::Now();
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.icc.debug=true"));
    {
        DescriptorAtMessages looking;
        EXPECT_EQ(LoadPicture(path).size(), QSize(4, 4));
    }
    QLoggingCategory::setFilterRules(QString());
    ASSERT_FALSE(DescriptorAtMessages::Seen().empty());
    for (const auto& seen : DescriptorAtMessages::Seen())
        EXPECT_EQ(seen, before);
}

// What the process writes to descriptor 2 while it lives, kept in a file of its own.
class StandardErrorText {
  public:
    StandardErrorText() {
        std::fflush(stderr);
        Saved = dup(STDERR_FILENO);
        dup2(fileno(File), STDERR_FILENO);
    }
    ~StandardErrorText() { Text(); }
    StandardErrorText(const StandardErrorText&) = delete;
    StandardErrorText& operator=(const StandardErrorText&) = delete;

    // Puts descriptor 2 back and returns what was written.
    std::string Text() {
        if (Saved >= 0) {
            std::fflush(stderr);
            dup2(Saved, STDERR_FILENO);
            close(Saved);
            Saved = -1;
        }
        std::string text;
        std::rewind(File);
        for (int c; (c = std::fgetc(File)) != EOF;)
            text += char(c);
        return text;
    }

  private:
    std::FILE* File = std::tmpfile();
    int Saved = -1;
};

// A TIFF of 2 x 1 grey pixels, 0x40 and 0xC0, in one uncompressed strip after its directory;
// `changed` replaces tags or adds them.
QByteArray GreyTiff(const std::map<uint16_t, uint32_t>& changed) {
    std::map<uint16_t, uint32_t> tags{{256, 2}, {257, 1}, {258, 8}, {259, 1}, {262, 1},
                                      {273, 0}, {277, 1}, {278, 1}, {279, 2}};
    for (const auto& [tag, value] : changed)
        tags[tag] = value;
    if (tags[273] == 0) tags[273] = uint32_t(8 + 2 + 12 * tags.size() + 4);
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    auto append = [&](auto value) {
        char bytes[sizeof value];
        qToLittleEndian(value, bytes);
        tiff.append(bytes, sizeof value);
    };
    append(uint16_t(tags.size()));
    for (const auto& [tag, value] : tags) {
        append(tag);
        append(uint16_t(value < 65536 ? 3 : 4)); // SHORT or LONG, one of it
        append(uint32_t(1));
        append(value);
    }
    append(uint32_t(0)); // no further directory
    return tiff.append("\x40\xC0", 2);
}

// libtiff's reports go into the message as the other readers' do, and never to standard error:
// a tag libtiff does not know is metadata and dropped, other warnings refuse the picture and
// errors join the reader's failure.
TEST(PictureTest, LibtiffReportsAreCapturedLikeTheOthers) {
    QTemporaryDir dir;
    const QImage plain = LoadPicture(WriteFile(dir, QStringLiteral("plain.tif"), GreyTiff({})));
    ASSERT_EQ(plain.size(), QSize(2, 1));
    EXPECT_EQ(plain.pixel(0, 0), qRgb(0x40, 0x40, 0x40));
    EXPECT_EQ(plain.pixel(1, 0), qRgb(0xC0, 0xC0, 0xC0));
    const struct {
        const char* name;
        std::map<uint16_t, uint32_t> changed;
        std::string says; // empty when the picture loads
    } cases[] = {
        {"unknown tag", {{65000, 7}}, ""},
        {"bogus byte count",
         {{279, 0}},
         "its data is damaged: libtiff warning: TIFFReadDirectory: Bogus \"StripByteCounts\""},
        {"strip beyond the end",
         {{273, 5000}},
         "Unable to read image data (libtiff error: TIFFFillStrip: Read error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = WriteFile(dir, QStringLiteral("changed.tif"), GreyTiff(c.changed));
        RecordedMessages recorded;
        StandardErrorText printed;
        std::string error;
        QImage picture;
        try {
            picture = LoadPicture(path);
        } catch (const std::runtime_error& refused) {
            error = refused.what();
        }
        EXPECT_EQ(printed.Text(), "");
        EXPECT_EQ(recorded.Messages(), QStringList());
        if (c.says.empty())
            EXPECT_EQ(Pixels(picture), Pixels(plain)) << error;
        else
            EXPECT_NE(error.find(c.says), std::string::npos) << error;
        // Qt reads the header again for the pixels; libtiff's report is given once.
        EXPECT_EQ(error.find("libtiff", error.find("libtiff") + 1), std::string::npos) << error;
    }
}

// Qt's readers refuse pictures above 128 MiB by default: this one decodes to 256 MiB.
TEST(PictureTest, LoadsAPictureOf8192By8192) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.jpg"));
    {
        QImage large(8192, 8192, QImage::Format_RGB888);
        // Mid grey survives JPEG exactly; the file is about 1 MiB.
        large.fill(qRgb(128, 128, 128));
        ASSERT_TRUE(large.save(path));
    }
    const QImage picture = LoadPicture(path);
    ASSERT_EQ(picture.size(), QSize(8192, 8192));
    EXPECT_EQ(picture.pixel(0, 0), qRgb(128, 128, 128));
    EXPECT_EQ(picture.pixel(8191, 8191), qRgb(128, 128, 128));
}

const QRgb kGifColours[4] = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};

// A GIF of up to 320 pixels whose pixel i has colour i % 4 of kGifColours. Each pixel's code
// follows a clear code, so that every code takes 3 bits; the data fits one sub-block.
QByteArray Gif(int width, int height) {
    QByteArray gif("GIF89a");
    auto u16 = [&](int value) { gif.append(char(value & 255)).append(char(value >> 8)); };
    u16(width);
    u16(height);
    gif.append("\x81\0\0", 3); // a global table of 4 colours
    for (QRgb colour : kGifColours)
        gif.append(char(qRed(colour))).append(char(qGreen(colour))).append(char(qBlue(colour)));
    gif.append("!\xF9\x04\0\0\0\0\0", 8); // a graphic control extension, as most GIFs have
    gif.append(',');
    u16(0);
    u16(0);
    u16(width);
    u16(height);
    gif.append('\0').append('\2'); // no local table; codes start at 2 bits plus one
    QByteArray data;
    uint32_t bits = 0;
    int pending = 0;
    auto code = [&](uint32_t value) {
        bits |= value << pending;
        for (pending += 3; pending >= 8; pending -= 8, bits >>= 8)
            data.append(char(bits & 255));
    };
    for (int i = 0; i < width * height; ++i) {
        code(4);
        code(uint32_t(i % 4));
    }
    code(5);
    if (pending) data.append(char(bits));
    return gif.append(char(data.size())).append(data).append('\0').append(';');
}

// Qt's GIF reader fills the rows after a cut with background and says nothing.
TEST(PictureTest, RefusesAGifCutInsideItsPicture) {
    const QByteArray gif = Gif(16, 8);
    QTemporaryDir dir;
    const QImage intact = LoadPicture(WriteFile(dir, QStringLiteral("intact.gif"), gif));
    ASSERT_EQ(intact.size(), QSize(16, 8));
    for (int i = 0; i < 16 * 8; ++i)
        EXPECT_EQ(intact.pixel(i % 16, i / 16), kGifColours[i % 4]) << "pixel " << i;
    // Without the trailer the picture is all there.
    EXPECT_EQ(Pixels(LoadPicture(WriteFile(dir, QStringLiteral("untrailed.gif"), gif.chopped(1)))),
              Pixels(intact));
    int truncated = 0;
    for (int cut = 6; cut < gif.size() - 1; ++cut) {
        const std::string error =
            LoadError(WriteFile(dir, QStringLiteral("cut.gif"), gif.left(cut)));
        EXPECT_NE(error.find("cut.gif\": "), std::string::npos) << "cut at " << cut;
        truncated += error.find("it ends inside its first picture") != std::string::npos;
    }
    // Cuts before the picture's data leave the reader nothing to read, and it says so.
    EXPECT_GT(truncated, gif.size() / 2);
}

// A bitmap of 3 x 2 pixels of `bits` (16 or 32) each, top row first, with an info header of
// `infoSize` bytes (12 is the core header), bit fields when `masks` holds any (red, green, blue
// and in a V4 or V5 header alpha), and rows stored bottom-up unless `topDown`. With
// `offsetInHeader` the pixels' offset points into the header, and the reader takes the rows from
// the end of the headers.
QByteArray BitFieldBitmap(uint16_t bits, uint32_t infoSize, const std::vector<uint32_t>& masks,
                          bool topDown, bool offsetInHeader,
                          const std::array<uint32_t, 6>& pixels) {
    QByteArray bmp(14 + int(infoSize), '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    qToLittleEndian(infoSize, bmp.data() + 14);
    if (infoSize == 12) {
        qToLittleEndian<uint16_t>(3, bmp.data() + 18);
        qToLittleEndian<uint16_t>(2, bmp.data() + 20);
        qToLittleEndian<uint16_t>(1, bmp.data() + 22);
        qToLittleEndian(bits, bmp.data() + 24);
    } else {
        qToLittleEndian<int32_t>(3, bmp.data() + 18);
        qToLittleEndian<int32_t>(topDown ? -2 : 2, bmp.data() + 22);
        qToLittleEndian<uint16_t>(1, bmp.data() + 26);
        qToLittleEndian(bits, bmp.data() + 28);
        qToLittleEndian<uint32_t>(masks.empty() ? 0 : 3, bmp.data() + 30);
    }
    if (!masks.empty()) {
        if (infoSize == 40) bmp.append(12, '\0');
        for (size_t c = 0; c < masks.size(); ++c)
            qToLittleEndian(masks[c], bmp.data() + 54 + 4 * c);
    }
    qToLittleEndian<uint32_t>(offsetInHeader ? 0 : uint32_t(bmp.size()), bmp.data() + 10);
    const int bytes = bits / 8;
    for (int r = 0; r < 2; ++r) {
        const int row = topDown ? r : 1 - r;
        QByteArray stored((3 * bytes + 3) / 4 * 4, '\0');
        for (int i = 0; i < 3; ++i)
            for (int b = 0; b < bytes; ++b)
                stored[i * bytes + b] = char(pixels[size_t(3 * row + i)] >> (8 * b));
        bmp.append(stored);
    }
    qToLittleEndian<uint32_t>(uint32_t(bmp.size()), bmp.data() + 2);
    return bmp;
}

// Each n-bit channel value v becomes floor(v * 255 / (2^n - 1)), in 16-bit bitmaps and in 32-bit
// ones with bit fields: white is white whatever the layout, and channels wider than 8 bits keep
// their value.
TEST(PictureTest, BitFieldBitmapsUseTheFullRange) {
    const std::vector<uint32_t> masks565{0xF800, 0x07E0, 0x001F};
    const std::array<uint32_t, 6> pixels565{0xFFFF, 0xF800, 0x07E0, 0x001F, 0x8410, 0};
    const QRgb white = qRgb(255, 255, 255), red = qRgb(255, 0, 0), green = qRgb(0, 255, 0),
               blue = qRgb(0, 0, 255), black = qRgb(0, 0, 0);
    const std::array<QRgb, 6> primaries565{white, red, green, blue, qRgb(131, 129, 131), black};
    const struct {
        const char* name;
        uint16_t bits;
        uint32_t infoSize;
        std::vector<uint32_t> masks;
        bool topDown;
        bool offsetInHeader;
        std::array<uint32_t, 6> pixels;
        std::array<QRgb, 6> expected;
    } cases[] = {
        {"5-5-5",
         16,
         40,
         {},
         false,
         false,
         {0x7FFF, 0x7C00, 0x03E0, 0x001F, 0x4210, 0},
         {white, red, green, blue, qRgb(131, 131, 131), black}},
        {"5-5-5 with the core header",
         16,
         12,
         {},
         false,
         false,
         {0x7FFF, 0x7C00, 0x03E0, 0x001F, 0x4210, 0},
         {white, red, green, blue, qRgb(131, 131, 131), black}},
        {"5-6-5", 16, 40, masks565, false, false, pixels565, primaries565},
        {"5-6-5 top-down", 16, 40, masks565, true, false, pixels565, primaries565},
        {"5-6-5 with the offset inside the header", 16, 40, masks565, false, true, pixels565,
         primaries565},
        {"4-4-4 in a V4 header",
         16,
         108,
         {0x0F00, 0x00F0, 0x000F},
         false,
         false,
         {0x0FFF, 0x0F00, 0x00F0, 0x000F, 0x0888, 0},
         {white, red, green, blue, qRgb(136, 136, 136), black}},
        {"2-10-4 in a V5 header",
         16,
         124,
         {0xC000, 0x3FF0, 0x000F},
         false,
         false,
         {0xFFFF, 0xC000, 0x3FF0, 0x000F, 0xA008, 0},
         {white, red, green, blue, qRgb(170, 127, 136), black}},
        {"no green",
         16,
         40,
         {0xF800, 0, 0x001F},
         false,
         false,
         pixels565,
         {qRgb(255, 0, 255), red, black, blue, qRgb(131, 0, 131), black}},
        {"11-11-10 in 32 bits",
         32,
         40,
         {0xFFE00000, 0x001FFC00, 0x000003FF},
         false,
         false,
         {0xFFFFFFFF, 0xFFE00000, 0x001FFC00, 0x000003FF, 0x80100200, 0},
         {white, red, green, blue, qRgb(127, 127, 127), black}},
        {"10-10-10 with 2 bits of alpha in a V5 header",
         32,
         124,
         {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000},
         true,
         false,
         {0xFFFFFFFF, 0x3FF00000, 0x400FFC00, 0x800003FF, 0x60080200, 0},
         {white, red, green, blue, qRgb(127, 127, 127), black}},
        {"7-18-7 in 32 bits",
         32,
         40,
         {0xFE000000, 0x01FFFF80, 0x0000007F},
         false,
         false,
         {0xFFFFFFFF, 0xFE000000, 0x01FFFF80, 0x0000007F, 0x81000040, 0},
         {white, red, green, blue, qRgb(128, 127, 128), black}},
        {"5-6-5 in 32 bits", 32, 40, masks565, false, false, pixels565, primaries565},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = WriteFile(
            dir, QStringLiteral("bitfields.bmp"),
            BitFieldBitmap(c.bits, c.infoSize, c.masks, c.topDown, c.offsetInHeader, c.pixels));
        const QImage picture = LoadPicture(path);
        ASSERT_EQ(picture.size(), QSize(3, 2));
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(picture.pixel(i % 3, i / 3), c.expected[size_t(i)]) << "pixel " << i;
    }
}

// 32-bit bitmaps whose channels have 8 bits load as Qt's reader reads them, alpha or not.
TEST(PictureTest, ThirtyTwoBitBitmapsOfEightBitChannelsLoadAsQtReadsThem) {
    const std::array<uint32_t, 6> pixels{0xFF123456, 0x80FEDCBA, 0x00FFFFFF,
                                         0x7F010203, 0xFF000000, 0x00000000};
    const struct {
        const char* name;
        uint32_t infoSize;
        std::vector<uint32_t> masks;
    } cases[] = {
        {"no bit fields", 40, {}},
        {"8-8-8", 40, {0x00FF0000, 0x0000FF00, 0x000000FF}},
        {"8-8-8-8 in a V4 header", 108, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}},
        {"blue first, alpha last, in a V5 header",
         124,
         {0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF}},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path =
            WriteFile(dir, QStringLiteral("eight.bmp"),
                      BitFieldBitmap(32, c.infoSize, c.masks, false, false, pixels));
        const QImage read = QImage(path).convertToFormat(QImage::Format_RGB888);
        ASSERT_EQ(read.size(), QSize(3, 2));
        EXPECT_EQ(Pixels(LoadPicture(path)), Pixels(read));
    }
}

const QRgb kRunLengthColours[4] = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0),
                                   qRgb(0, 0, 255)};

// A 4 x 3 bitmap of `bits` (4 or 8) per pixel whose rows are the run-length `codes`, bottom row
// first, over the four kRunLengthColours.
QByteArray RunLengthBitmap(uint16_t bits, const QByteArray& codes) {
    QByteArray bmp = BitmapHeader(4, 3, bits, 0);
    qToLittleEndian<uint32_t>(bits == 8 ? 1 : 2, bmp.data() + 30);
    qToLittleEndian<uint32_t>(4, bmp.data() + 46); // colours used
    for (QRgb colour : kRunLengthColours)
        bmp.append(char(qBlue(colour)))
            .append(char(qGreen(colour)))
            .append(char(qRed(colour)))
            .append('\0');
    qToLittleEndian<uint32_t>(uint32_t(bmp.size()), bmp.data() + 10);
    bmp.append(codes);
    qToLittleEndian<uint32_t>(uint32_t(bmp.size()), bmp.data() + 2);
    return bmp;
}

// A run-length coded bitmap cut short would load with the missing rows as colour 0: its codes
// must reach the end-of-bitmap code, or fill every row, before the file ends.
TEST(PictureTest, RefusesARunLengthBitmapCutShort) {
    // Top row first: blue blue red red, green blue red green, red red red red.
    const int expected[12] = {3, 3, 1, 1, 2, 3, 1, 2, 1, 1, 1, 1};
    const struct {
        const char* name;
        uint16_t bits;
        QByteArray codes;
    } cases[] = {
        // A run of 4, the end of the row; 3 pixels as they are (padded), a run of 1, the end of
        // the row; two runs of 2, the end of the bitmap.
        {"RLE8", 8,
         QByteArray("\x04\x01\0\0"
                    "\0\x03\x02\x03\x01\0\x01\x02\0\0"
                    "\x02\x03\x02\x01\0\x01",
                    20)},
        {"RLE4", 4,
         QByteArray("\x04\x11\0\0"
                    "\0\x03\x23\x10\x01\x22\0\0"
                    "\x02\x33\x02\x11\0\x01",
                    18)},
        // A delta of nothing, then rows ended by the end-of-row code alone.
        {"RLE8 without the end of the bitmap", 8,
         QByteArray("\0\x02\0\0\x04\x01\0\0"
                    "\0\x03\x02\x03\x01\0\x01\x02\0\0"
                    "\x02\x03\x02\x01\0\0",
                    24)},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage picture = LoadPicture(
            WriteFile(dir, QStringLiteral("whole.bmp"), RunLengthBitmap(c.bits, c.codes)));
        ASSERT_EQ(picture.size(), QSize(4, 3));
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(picture.pixel(i % 4, i / 4), kRunLengthColours[expected[i]]) << "pixel " << i;
        // The last row is full before its last two codes.
        for (int cut = 0; cut < c.codes.size(); ++cut) {
            const QString path = WriteFile(dir, QStringLiteral("cut.bmp"),
                                           RunLengthBitmap(c.bits, c.codes.left(cut)));
            if (cut < c.codes.size() - 2) {
                const std::string error = LoadError(path);
                EXPECT_NE(error.find("cut.bmp\": the file is truncated: its "), std::string::npos)
                    << "cut at " << cut << ": " << error;
            } else {
                EXPECT_EQ(Pixels(LoadPicture(path)), Pixels(picture)) << "cut at " << cut;
            }
        }
    }
}

TEST(PictureTest, RefusesAPictureWithoutPixels) {
    QTemporaryDir dir;
    // A bitmap header announcing 0 x 0 pixels.
    QByteArray bmp(54, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    bmp[2] = 54;
    bmp[10] = 54;
    bmp[14] = 40;
    bmp[26] = 1;
    bmp[28] = 24;
    const QString path = dir.filePath(QStringLiteral("nothing.bmp"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bmp);
    file.close();
    EXPECT_FALSE(LoadError(path).empty());
}

TEST(PictureTest, YuvReadingMatchesRgbReadingThenConversion) {
    const QImage picture = LoadPicture(kData + "rgb9x7_24bit.bmp");
    cImage direct, converted;
    ReadPictureYUV(direct, picture);
    ReadPictureRGB(converted, picture);
    converted.ConvertToYUV();
    EXPECT_EQ(direct.Format, FORMAT_YUV);
    EXPECT_EQ(MeanSquaredError(converted, direct), 0.0);
}

TEST(PictureTest, ShowingAnImageWritesTheLowEightBits) {
    cImage image;
    image.AllocateRGB(2, 1);
    const int16_t samples[3][2] = {{300, -1}, {0, 255}, {256, 128}};
    for (size_t i = 0; i < 2; ++i) {
        image.Plane0[i] = samples[0][i];
        image.Plane1[i] = samples[1][i];
        image.Plane2[i] = samples[2][i];
    }
    const QImage picture = PictureFromImage(image);
    EXPECT_EQ(picture.pixel(0, 0), qRgb(44, 0, 0));
    EXPECT_EQ(picture.pixel(1, 0), qRgb(255, 255, 128));
}

// YUV and monochrome images are rendered row by row, as RenderRGB renders them, and stay as
// they are.
TEST(PictureTest, ShowingYuvOrMonochromeRendersWithoutChangingTheImage) {
    const QImage original = LoadPicture(kData + "rgb9x7_24bit.bmp");
    cImage yuv, grey;
    ReadPictureYUV(yuv, original);
    grey.Assign(yuv);
    grey.Format = FORMAT_MONOCHROME;
    // Monochrome samples are centred on 0.
    for (size_t i = 0; i < size_t(grey.PlaneSamples()); ++i)
        grey.Plane0[i] = static_cast<int16_t>(grey.Plane0[i] - 128);
    for (cImage* image : {&yuv, &grey}) {
        const int32_t format = image->Format;
        cImage rendered;
        rendered.Assign(*image);
        rendered.RenderRGB();
        EXPECT_EQ(PictureFromImage(*image), PictureFromImage(rendered)) << format;
        EXPECT_EQ(image->Format, format);
    }
}

} // namespace
