// Loading pictures and the bitmap bridge.
#include "shell/Picture.h"

#include "codec/CodecParams.h"
#include "image/ColourConversion.h"
#include "shell/Files.h"

#include <QFile>
#include <QImageReader>
#include <QRegularExpression>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

namespace {

[[noreturn]] void Refuse(const QString& path, QString why) {
    if (!why.endsWith(u'.')) why += u'.';
    throw std::runtime_error(
        QStringLiteral("Cannot load the picture \"%1\": %2").arg(path, why).toStdString());
}

// A picture the codec cannot take is refused before its pixels are decoded: a file of a few
// bytes may announce gigabytes of them.
void CheckPixelCount(const QString& path, int64_t width, int64_t height, int64_t maxPixels) {
    // Divided, as a magnified MNG's sides may be 48 bits each.
    if (width <= 0 || height <= 0) return;
    if (width > kMaxPictureSamples / height)
        Refuse(path, QStringLiteral("it is %1 x %2 pixels, more than the %3 (16384 x 16384) a "
                                    "picture may have")
                         .arg(width)
                         .arg(height)
                         .arg(kMaxPictureSamples));
    if (width > maxPixels / height)
        Refuse(path, QStringLiteral("it is %1 x %2 pixels, %3 in all, more than the %4 pixels "
                                    "allowed")
                         .arg(width)
                         .arg(height)
                         .arg(width * height)
                         .arg(maxPixels));
}

// The largest picture the codec takes at `bits` per pixel, in the MiB of Qt's allocation limit.
constexpr int AllocationLimitMiB(int64_t bits) {
    return int((kMaxPictureSamples * bits / 8 + (1 << 20) - 1) >> 20);
}

// What a bitmap's headers say about its pixels, taken as Qt's reader takes them: the 12-byte
// core header or an info header of 40, 108 or 124 bytes (the reader refuses other sizes).
struct BitmapLayout {
    int64_t Width = 0;
    int64_t Height = 0; // negative when the rows are stored top-down
    int Bits = 0;
    uint32_t Compression = 0;
    // Where the reader starts on the rows: bfOffBits, unless that points into the headers or
    // the colour table.
    int64_t PixelsAt = 0;
    // Red, green and blue of a pixel: bit fields, or 5-5-5 in a 16-bit one without them.
    uint32_t Masks[3] = {0x7C00, 0x03E0, 0x001F};

    int64_t Rows() const { return Height < 0 ? -Height : Height; }
    int64_t RowBytes() const { return ((Width * Bits + 31) / 32) * 4; }
};

constexpr uint32_t kRunLength8 = 1;
constexpr uint32_t kRunLength4 = 2;
constexpr uint32_t kBitFields = 3;

std::optional<BitmapLayout> ReadBitmapLayout(QFile& file) {
    if (!file.seek(0)) return std::nullopt;
    // The file header, a 40-byte info header and the bit fields after it.
    const QByteArray head = file.read(66);
    if (head.size() < 26 || !head.startsWith("BM")) return std::nullopt;
    auto u32 = [&](int at) { return qFromLittleEndian<quint32>(head.constData() + at); };
    auto s32 = [&](int at) { return qFromLittleEndian<qint32>(head.constData() + at); };
    auto u16 = [&](int at) { return qFromLittleEndian<quint16>(head.constData() + at); };
    auto s16 = [&](int at) { return qFromLittleEndian<qint16>(head.constData() + at); };
    BitmapLayout bitmap;
    const quint32 infoSize = u32(14);
    int64_t colours = 0, colourBytes = 4;
    if (infoSize == 12) {
        bitmap.Width = s16(18);
        bitmap.Height = s16(20);
        bitmap.Bits = u16(24);
        colourBytes = 3;
    } else if (infoSize == 40 || infoSize == 108 || infoSize == 124) {
        if (head.size() < 54) return std::nullopt;
        bitmap.Width = s32(18);
        bitmap.Height = s32(22);
        bitmap.Bits = u16(28);
        bitmap.Compression = u32(30);
        colours = u32(46);
    } else {
        return std::nullopt;
    }
    if (bitmap.Bits != 1 && bitmap.Bits != 4 && bitmap.Bits != 8 && bitmap.Bits != 16 &&
        bitmap.Bits != 24 && bitmap.Bits != 32)
        return std::nullopt;
    int64_t headersEnd = 14 + int64_t(infoSize);
    if (bitmap.Compression == kBitFields) {
        if (head.size() < 66) return std::nullopt;
        for (int c = 0; c < 3; ++c)
            bitmap.Masks[c] = u32(54 + 4 * c);
        // Inside the larger headers; after the 40-byte one.
        if (infoSize == 40) headersEnd += 12;
    }
    if (bitmap.Bits <= 8)
        headersEnd += (colours ? colours : int64_t(1) << bitmap.Bits) * colourBytes;
    bitmap.PixelsAt = std::max<int64_t>(u32(10), headersEnd);
    return bitmap;
}

// Whether run-length coded rows reach their end before the file does: the end-of-bitmap code,
// or codes that fill every row.
bool RunLengthRowsComplete(QFile& file, const BitmapLayout& bitmap) {
    if (!file.seek(bitmap.PixelsAt)) return false;
    // -1 at the end of the file.
    auto byte = [&] {
        char c = 0;
        return file.getChar(&c) ? int(uchar(c)) : -1;
    };
    const int64_t rows = bitmap.Rows();
    int64_t x = 0, y = 0;
    while (y < rows) {
        const int count = byte(), code = byte();
        if (code < 0) break;
        if (count > 0) {
            // A run of `count` pixels of one colour (two alternating in RLE4).
            x += count;
        } else if (code == 0) {
            x = 0;
            ++y;
        } else if (code == 1) {
            return true;
        } else if (code == 2) {
            const int right = byte(), down = byte();
            if (down < 0) break;
            x += right;
            y += down;
        } else {
            // `code` pixels as they are, padded to 16 bits.
            const qint64 bytes = bitmap.Bits == 8 ? code : (code + 1) / 2;
            if (file.skip(bytes + bytes % 2) != bytes + bytes % 2) break;
            x += code;
        }
    }
    return y >= rows || (y == rows - 1 && x >= bitmap.Width);
}

// The reader would fill rows missing from a truncated bitmap with whatever memory held (with
// palette index 0 when its rows are run-length coded), so the file's length is checked against
// the rows its header announces, and coded rows are followed to their end.
void CheckBitmapLength(const QString& path, QFile& file, const BitmapLayout& bitmap) {
    if (bitmap.Width <= 0) return;
    const int64_t size = file.size();
    if ((bitmap.Compression == kRunLength8 && bitmap.Bits == 8) ||
        (bitmap.Compression == kRunLength4 && bitmap.Bits == 4)) {
        if (!RunLengthRowsComplete(file, bitmap))
            Refuse(path, QStringLiteral("the file is truncated: its %1 bytes end inside the "
                                        "run-length coded rows its header announces")
                             .arg(size));
        return;
    }
    // Other compressed rows have no length that follows from the header.
    if (bitmap.Compression != 0 && bitmap.Compression != kBitFields) return;
    const int64_t rowBytes = bitmap.RowBytes();
    // Counted in whole rows: the rows' length in bytes need not fit in 64 bits.
    const int64_t rowsHeld = size > bitmap.PixelsAt ? (size - bitmap.PixelsAt) / rowBytes : 0;
    if (rowsHeld < bitmap.Rows())
        Refuse(path, QStringLiteral("the file is truncated: it holds %1 bytes, but its header "
                                    "announces %2 rows of %3 bytes from byte %4")
                         .arg(size)
                         .arg(bitmap.Rows())
                         .arg(rowBytes)
                         .arg(bitmap.PixelsAt));
}

// Qt's GIF reader gives the rows after a cut as background and says nothing: the file's blocks
// are followed to the end of its first picture's data, which must all be there.
void CheckGifLength(const QString& path, QFile& file) {
    if (!file.seek(0)) return;
    // The signature, the screen's size and its flags.
    const QByteArray screen = file.read(13);
    if (screen.size() < 13 || !screen.startsWith("GIF")) return;
    // -1 at the end of the file.
    auto byte = [&] {
        char c = 0;
        return file.getChar(&c) ? int(uchar(c)) : -1;
    };
    auto skip = [&](qint64 bytes) { return file.skip(bytes) == bytes; };
    auto colourTable = [&](int flags) {
        return !(flags & 0x80) || skip(3 * (qint64(2) << (flags & 7)));
    };
    // Data sub-blocks up to the empty one that ends them.
    auto subBlocks = [&] {
        for (int length; (length = byte()) != 0;)
            if (length < 0 || !skip(length)) return false;
        return true;
    };
    bool whole = colourTable(uchar(screen[10]));
    for (int block; whole && (block = byte()) != 0x2C;) {
        // The trailer, or no block at all: the reader finds no picture and says so.
        if (block != 0x21) return;
        whole = byte() >= 0 && subBlocks();
    }
    if (whole) {
        const QByteArray descriptor = file.read(9);
        whole = descriptor.size() == 9 && colourTable(uchar(descriptor[8])) && byte() >= 0 &&
                subBlocks();
    }
    if (!whole)
        Refuse(path, QStringLiteral("the file is truncated: it ends inside its first picture"));
}

// Qt's MNG reader tells no size before decoding, and libmng allocates the frame and every image
// the file defines itself, outside Qt's allocation limit: a file of a hundred bytes costs
// gigabytes and seconds before it is refused. The sizes its chunks announce are checked first:
// the frame's (MHDR), each image's (IHDR, JHDR, BASI) and the images magnified as far as any
// MAGN magnifies (up to 65535 times each way).
void CheckMngSizes(const QString& path, QFile& file, int64_t maxPixels) {
    if (!file.seek(0) || file.read(8) != QByteArray("\x8AMNG\r\n\x1A\n", 8)) return;
    int64_t widest = 0, tallest = 0, across = 1, down = 1;
    for (QByteArray head; (head = file.read(8)).size() == 8;) {
        const qint64 length = qFromBigEndian<quint32>(head.constData());
        const QByteArray type = head.mid(4);
        // The most any of these chunks' fields take: MAGN's last factor ends at 17.
        const QByteArray data = file.read(std::min<qint64>(length, 17));
        auto u32 = [&](int at) { return int64_t(qFromBigEndian<quint32>(data.constData() + at)); };
        if (type == "MHDR" && data.size() >= 8) {
            CheckPixelCount(path, u32(0), u32(4), maxPixels);
        } else if ((type == "IHDR" || type == "JHDR" || type == "BASI") && data.size() >= 8) {
            CheckPixelCount(path, u32(0), u32(4), maxPixels);
            widest = std::max(widest, u32(0));
            tallest = std::max(tallest, u32(4));
        } else if (type == "MAGN") {
            // A factor left out takes another's value.
            auto factor = [&](int at, int64_t otherwise) {
                return data.size() >= at + 2
                           ? int64_t(qFromBigEndian<quint16>(data.constData() + at))
                           : otherwise;
            };
            const int64_t x = factor(5, 1), y = factor(7, x), left = factor(9, x),
                          right = factor(11, left), top = factor(13, y), bottom = factor(15, top);
            across = std::max({across, x, left, right});
            down = std::max({down, y, top, bottom});
        }
        // What is left of the chunk and its check sum.
        if (type == "MEND" || !file.seek(file.pos() + length - data.size() + 4)) break;
    }
    CheckPixelCount(path, widest * across, tallest * down, maxPixels);
}

// Qt's GIF reader tells no size before it decodes, and gives a picture of the logical screen,
// which a file of a few bytes may make huge: the screen is read from the file first.
void CheckGifScreen(const QString& path, QFile& file, int64_t maxPixels) {
    if (!file.seek(0)) return;
    const QByteArray screen = file.read(10);
    if (screen.size() < 10 || !screen.startsWith("GIF")) return;
    CheckPixelCount(path, qFromLittleEndian<quint16>(screen.constData() + 6),
                    qFromLittleEndian<quint16>(screen.constData() + 8), maxPixels);
}

// The reader scales an n-bit channel of a 16-bit bitmap, or of a 32-bit one with bit fields, by
// 256 / 2^n, so that white comes out grey (a 5-bit 31 gives 248), and gives 0 for channels wider
// than 8 bits. The rows are read again from the file, and each channel's value v is expanded to
// v * 255 / (2^n - 1): its whole range onto 0..255 (8-bit channels keep the reader's values).
void ReadBitFieldPixels(const QString& path, QFile& file, const BitmapLayout& bitmap,
                        QImage& picture) {
    if (!file.seek(bitmap.PixelsAt)) Refuse(path, file.errorString());
    struct Channel {
        uint32_t Mask;
        int Shift;
        uint64_t Largest;
    } channels[3];
    for (int c = 0; c < 3; ++c) {
        const uint32_t mask = bitmap.Masks[c];
        const int shift = mask ? std::countr_zero(mask) : 0;
        channels[c] = {mask, shift, mask >> shift};
    }
    const int64_t rows = bitmap.Rows();
    const int bytes = bitmap.Bits / 8;
    std::vector<char> row(size_t(bitmap.RowBytes()));
    for (int64_t r = 0; r < rows; ++r) {
        if (file.read(row.data(), qint64(row.size())) != qint64(row.size()))
            Refuse(path, QStringLiteral("the file changed while it was read"));
        uchar* out = picture.scanLine(int(bitmap.Height < 0 ? r : rows - 1 - r));
        for (int64_t i = 0; i < bitmap.Width; ++i) {
            const char* stored = row.data() + bytes * i;
            const uint32_t pixel = bytes == 2 ? qFromLittleEndian<quint16>(stored)
                                              : qFromLittleEndian<quint32>(stored);
            for (int c = 0; c < 3; ++c) {
                const Channel& channel = channels[c];
                const uint64_t value = (pixel & channel.Mask) >> channel.Shift;
                out[3 * i + c] = channel.Largest ? uchar(value * 255 / channel.Largest) : uchar(0);
            }
        }
    }
}

// Reports about what a picture holds beside its pixels: its colour profile (the pixels are
// taken as stored, no profile is applied), a PNG's ancillary chunks (named with a small first
// letter: not needed for the pixels), the JFIF version and TIFF tags that libtiff does not know
// or ignores (a tag the pixels need and libtiff ignores makes it fail with an error of its own).
bool AboutMetadataOnly(const char* category, const QString& message) {
    static const QRegularExpression metadata(
        QStringLiteral("^libpng warning: [a-z][A-Za-z]{3}: |^Warning: unknown JFIF revision|"
                       "^libtiff warning: (.*: )?(Unknown field with tag |ASCII value for tag |"
                       "Ignored .*tag |.*; tag ignored)"));
    return qstrcmp(category, "qt.gui.icc") == 0 || metadata.match(message).hasMatch();
}

std::mutex capturing;

// libpng prints its errors itself (Qt gives it no error function of its own) through the C
// library's stderr stream; a capture points that stream (a variable in glibc) at this file. The
// file is made once and never closed: another thread that took the stream just before a capture
// ended may still write to it, and its line then comes out with the next capture's.
std::FILE* ErrorStream() {
    static std::FILE* const stream = std::tmpfile();
    return stream;
}

std::atomic<PictureReports*> active{nullptr};
std::atomic<QtMessageHandler> previous{nullptr};

// libtiff prints its warnings and errors itself unless it is given handlers. Qt's TIFF plugin
// brings it in; it is opened here by the name the plugin links, so that the handlers are in place
// before the plugin reads a file's first directory. Without it there is nothing to capture.
using TiffHandler = PictureReports::TiffHandler;
using TiffHandlerSetter = TiffHandler (*)(TiffHandler);

struct TiffHandlerSetters {
    TiffHandlerSetter Warning = nullptr;
    TiffHandlerSetter Error = nullptr;
};

const TiffHandlerSetters& Tiff() {
    static const TiffHandlerSetters setters = [] {
        TiffHandlerSetters found;
        if (void* library = dlopen("libtiff.so.6", RTLD_LAZY | RTLD_LOCAL)) {
            found.Warning =
                reinterpret_cast<TiffHandlerSetter>(dlsym(library, "TIFFSetWarningHandler"));
            found.Error =
                reinterpret_cast<TiffHandlerSetter>(dlsym(library, "TIFFSetErrorHandler"));
        }
        return found;
    }();
    return setters;
}

std::atomic<TiffHandler> previousTiffWarning{nullptr};
std::atomic<TiffHandler> previousTiffError{nullptr};

// Qt's readers refuse pictures above 128 MiB by default, far below the largest the codec takes;
// the limit is set for one load, inside the PictureReports that keeps loads one at a time.
class AllocationLimit {
  public:
    explicit AllocationLimit(int mib) { QImageReader::setAllocationLimit(mib); }
    ~AllocationLimit() { QImageReader::setAllocationLimit(Saved); }
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;

  private:
    const int Saved = QImageReader::allocationLimit();
};

} // namespace

PictureReports::PictureReports() : Lock(capturing), Reader(std::this_thread::get_id()) {
    if (std::FILE* stream = ErrorStream()) {
        std::fflush(stderr);
        if (ftruncate(fileno(stream), 0) == 0) {
            std::rewind(stream);
            SavedStream = stderr;
            stderr = stream;
        }
    }
    active.store(this);
    previous.store(qInstallMessageHandler(Handle));
    if (Tiff().Warning && Tiff().Error) {
        previousTiffWarning.store(Tiff().Warning(HandleTiffWarning));
        previousTiffError.store(Tiff().Error(HandleTiffError));
    }
}

PictureReports::~PictureReports() {
    Finish();
}

QStringList PictureReports::Finish() {
    if (Finished) return Reports;
    Finished = true;
    qInstallMessageHandler(previous.load());
    if (Tiff().Warning && Tiff().Error) {
        Tiff().Warning(previousTiffWarning.load());
        Tiff().Error(previousTiffError.load());
    }
    active.store(nullptr);
    if (SavedStream) {
        std::FILE* stream = stderr;
        std::fflush(stream);
        stderr = SavedStream;
        QByteArray written;
        std::rewind(stream);
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, stream)) > 0;)
            written.append(buffer, qsizetype(n));
        // Other lines are what the previous handler or another thread printed meanwhile.
        for (const QByteArray& line : written.split('\n'))
            if (line.startsWith("libpng "))
                Reports << QString::fromLocal8Bit(line);
            else if (!line.isEmpty())
                std::fprintf(stderr, "%s\n", line.constData());
    }
    return Reports;
}

bool PictureReports::Keep(const char* category, const QString& message) {
    PictureReports* reports = active.load();
    if (!reports || std::this_thread::get_id() != reports->Reader) return false;
    // A reader may read the same header twice, for the size and for the pixels.
    if (!AboutMetadataOnly(category, message) && !reports->Reports.contains(message))
        reports->Reports << message;
    return true;
}

void PictureReports::Handle(QtMsgType type, const QMessageLogContext& context,
                            const QString& message) {
    // Debug messages are shown only when asked for; a fatal one ends the program.
    if (type != QtDebugMsg && type != QtFatalMsg && Keep(context.category, message)) return;
    if (const QtMessageHandler handler = previous.load()) handler(type, context, message);
}

void PictureReports::HandleTiffWarning(const char* module, const char* format, va_list arguments) {
    HandleTiff("warning", previousTiffWarning.load(), module, format, arguments);
}

void PictureReports::HandleTiffError(const char* module, const char* format, va_list arguments) {
    HandleTiff("error", previousTiffError.load(), module, format, arguments);
}

void PictureReports::HandleTiff(const char* kind, TiffHandler passOn, const char* module,
                                const char* format, va_list arguments) {
    char text[1024];
    va_list copy;
    va_copy(copy, arguments);
    std::vsnprintf(text, sizeof text, format, copy);
    va_end(copy);
    QString report = QStringLiteral("libtiff ") + QLatin1String(kind) + QStringLiteral(": ");
    if (module && *module) report += QString::fromLocal8Bit(module) + QStringLiteral(": ");
    if (!Keep("", report + QString::fromLocal8Bit(text)) && passOn)
        passOn(module, format, arguments);
}

namespace {

// Open the input file by its bytes into `file`; false with `why` saying what is wrong.
bool OpenPictureFile(const std::string& bytes, QFile& file, std::string& why) {
    const int descriptor = OpenInputFile(bytes, why);
    if (descriptor < 0) return false;
    if (file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return true;
    close(descriptor);
    why = file.errorString().toStdString();
    return false;
}

} // namespace

QSize PictureFileSize(const std::string& path) {
    QFile file;
    std::string why;
    if (!OpenPictureFile(path, file, why)) return {};
    // What the reader says about a damaged file is said again when it is loaded.
    PictureReports quiet;
    return QImageReader(&file).size();
}

QImage LoadPicture(const std::string& bytes, int64_t maxPixels) {
    // The name in messages; the file is opened by its bytes, and read through that one opening.
    const QString path = QString::fromStdString(ShownName(bytes));
    QFile file;
    if (std::string why; !OpenPictureFile(bytes, file, why))
        Refuse(path, QString::fromStdString(why));
    const std::optional<BitmapLayout> bitmap = ReadBitmapLayout(file);
    if (bitmap) {
        CheckPixelCount(path, bitmap->Width, bitmap->Rows(), maxPixels);
        CheckBitmapLength(path, file, *bitmap);
    }
    CheckGifScreen(path, file, maxPixels);
    CheckGifLength(path, file);
    CheckMngSizes(path, file, maxPixels);
    if (!file.seek(0)) Refuse(path, file.errorString());

    QImage picture;
    QString failure;
    QStringList reports;
    {
        PictureReports scope;
        // A device without a name: the reader tells the format from the content alone.
        QImageReader reader(&file);
        const QSize size = reader.size();
        if (size.isValid()) CheckPixelCount(path, size.width(), size.height(), maxPixels);
        // A picture of a size the codec takes may be decoded to the widest format, 16 bits per
        // channel with alpha. A reader that tells no size first (MNG, ICNS) names no format
        // either and decodes to 32 bits a pixel: it gets what the largest picture needs in that,
        // and a larger picture is refused when it is allocated.
        const AllocationLimit limit(AllocationLimitMiB(size.isValid() ? 64 : 32));
        picture = reader.read();
        if (picture.isNull()) failure = reader.errorString();
        reports = scope.Finish();
    }
    const QString reported = reports.join(QStringLiteral("; "));
    if (picture.isNull())
        Refuse(path,
               reports.isEmpty() ? failure : failure + QStringLiteral(" (") + reported + u')');
    if (!reports.isEmpty()) Refuse(path, QStringLiteral("its data is damaged: ") + reported);
    if (picture.width() == 0 || picture.height() == 0)
        Refuse(path, QStringLiteral("the picture has no pixels"));
    // A reader that could not tell the size beforehand.
    CheckPixelCount(path, picture.width(), picture.height(), maxPixels);
    picture = picture.convertToFormat(QImage::Format_RGB888);
    if (picture.isNull())
        Refuse(path, QStringLiteral("there is not enough memory to convert it to 24 bits per "
                                    "pixel"));
    if (bitmap &&
        (bitmap->Bits == 16 || (bitmap->Bits == 32 && bitmap->Compression == kBitFields)) &&
        picture.size() == QSize(int(bitmap->Width), int(bitmap->Rows())))
        ReadBitFieldPixels(path, file, *bitmap, picture);
    return picture;
}

QImage LoadPicture(const QString& path, int64_t maxPixels) {
    return LoadPicture(QFile::encodeName(path).toStdString(), maxPixels);
}

void ReadPictureRGB(cImage& image, const QImage& picture) {
    const int32_t w = picture.width(), h = picture.height();
    image.AllocateRGB(w, h);
    if (!image.Owned) return;
    for (int32_t r = 0; r < h; ++r) {
        const uchar* row = picture.constScanLine(r);
        const size_t at = size_t(r) * size_t(w);
        for (size_t i = 0; i < size_t(w); ++i) {
            image.Plane0[at + i] = row[3 * i];
            image.Plane1[at + i] = row[3 * i + 1];
            image.Plane2[at + i] = row[3 * i + 2];
        }
    }
}

RgbPicture RgbPictureOf(const QImage& picture) {
    RgbPicture rgb;
    rgb.Resize(picture.width(), picture.height());
    for (int32_t r = 0; r < rgb.Height; ++r)
        std::copy_n(picture.constScanLine(r), rgb.Pitch(),
                    rgb.Pixels.data() + rgb.Pitch() * size_t(r));
    return rgb;
}

void ReadPictureYUV(cImage& image, const QImage& picture) {
    const int32_t w = picture.width(), h = picture.height();
    image.AllocateYUV(w, h);
    if (!image.Owned) return;
    std::vector<int16_t> rgb(3 * size_t(w));
    for (int32_t r = 0; r < h; ++r)
        ForwardPixelRow(picture.constScanLine(r), w, rgb.data(), rgb.data() + w, rgb.data() + 2 * w,
                        image.Plane0.get() + int64_t(r) * w,
                        image.Plane1.get() + int64_t(r) * image.HalfWidth,
                        image.Plane2.get() + int64_t(r) * image.HalfWidth);
}

QImage PictureFromImage(const cImage& image) {
    const int32_t w = image.Width, h = image.Height;
    const bool rgb = image.Format == FORMAT_RGB, yuv = image.Format == FORMAT_YUV;
    if (!image.Owned || (!rgb && !yuv && image.Format != FORMAT_MONOCHROME) || w <= 0 || h <= 0)
        return QImage();
    QImage picture(w, h, QImage::Format_RGB888);
    if (picture.isNull()) return picture;
    // YUV rows are rendered one at a time, so the picture never needs RGB planes of its own.
    std::vector<int16_t> rendered(yuv ? 3 * size_t(w) : 0);
    for (int32_t r = 0; r < h; ++r) {
        uchar* row = picture.scanLine(r);
        const int64_t at = int64_t(r) * w;
        const int16_t* planes[3] = {image.Plane0.get() + at, nullptr, nullptr};
        if (rgb) {
            planes[1] = image.Plane1.get() + at;
            planes[2] = image.Plane2.get() + at;
        } else if (yuv) {
            const int64_t c = int64_t(r) * image.HalfWidth;
            InverseRow(planes[0], image.Plane1.get() + c, image.Plane2.get() + c, w,
                       rendered.data(), rendered.data() + w, rendered.data() + 2 * w);
            for (int p = 0; p < 3; ++p)
                planes[p] = rendered.data() + p * int64_t(w);
        }
        for (int32_t i = 0; i < w; ++i) {
            if (planes[1]) {
                for (int p = 0; p < 3; ++p)
                    row[3 * i + p] = uchar(planes[p][i]);
            } else {
                // Monochrome samples are centred on 0.
                row[3 * i] = row[3 * i + 1] = row[3 * i + 2] =
                    uchar(std::clamp(int32_t(planes[0][i]) + 128, 0, 255));
            }
        }
    }
    return picture;
}
