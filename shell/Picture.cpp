// Loading pictures and the bitmap bridge.
#include "shell/Picture.h"

#include "image/ColourConversion.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>

#include <stdexcept>
#include <vector>

namespace {

[[noreturn]] void Refuse(const QString& path, const QString& why) {
    throw std::runtime_error(
        QStringLiteral("Cannot load the picture \"%1\": %2").arg(path, why).toStdString());
}

// A bitmap's header announces its pixel data; the reader would fill rows missing from a
// truncated file with whatever memory held, so the file's length is checked against it.
void CheckBitmapLength(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;
    const QByteArray head = file.read(54);
    if (head.size() < 30 || !head.startsWith("BM")) return;
    auto u32 = [&](int at) { return qFromLittleEndian<quint32>(head.constData() + at); };
    auto s32 = [&](int at) { return qFromLittleEndian<qint32>(head.constData() + at); };
    auto u16 = [&](int at) { return qFromLittleEndian<quint16>(head.constData() + at); };
    const quint32 infoSize = u32(14);
    qint64 width, height, bits, compression = 0;
    if (infoSize == 12) { // the old core header holds 16-bit sizes
        width = u16(18);
        height = u16(20);
        bits = u16(24);
    } else {
        if (head.size() < 34) return;
        width = s32(18);
        height = s32(22);
        bits = u16(28);
        compression = u32(30);
    }
    // Only uncompressed rows have a length that follows from the header.
    if (compression != 0 && compression != 3) return;
    const qint64 rowBytes = ((width * bits + 31) / 32) * 4;
    const qint64 needed = qint64(u32(10)) + rowBytes * (height < 0 ? -height : height);
    if (width > 0 && file.size() < needed)
        Refuse(path, QStringLiteral("the file is truncated: it holds %1 bytes, but its header "
                                    "announces pixel data up to byte %2")
                         .arg(file.size())
                         .arg(needed));
}

} // namespace

QImage LoadPicture(const QString& path) {
    if (!QFileInfo::exists(path)) Refuse(path, QStringLiteral("the file does not exist"));
    QImageReader reader(path);
    // Without this the reader trusts a format that the file's name suggests.
    reader.setDecideFormatFromContent(true);
    if (reader.format() == "bmp") CheckBitmapLength(path);
    QImage picture = reader.read();
    if (picture.isNull()) Refuse(path, reader.errorString());
    if (picture.width() == 0 || picture.height() == 0)
        Refuse(path, QStringLiteral("the picture has no pixels"));
    return picture.convertToFormat(QImage::Format_RGB888);
}

void ReadPictureRGB(cImage& image, const QImage& picture) {
    const int32_t w = picture.width(), h = picture.height();
    image.AllocateRGB(w, h);
    if (!image.Owned) return;
    for (int32_t r = 0; r < h; ++r) {
        const uchar* row = picture.constScanLine(r);
        const int64_t at = int64_t(r) * w;
        for (int32_t i = 0; i < w; ++i) {
            image.Plane0[at + i] = row[3 * i];
            image.Plane1[at + i] = row[3 * i + 1];
            image.Plane2[at + i] = row[3 * i + 2];
        }
    }
}

void ReadPictureYUV(cImage& image, const QImage& picture) {
    const int32_t w = picture.width(), h = picture.height();
    image.AllocateYUV(w, h);
    if (!image.Owned) return;
    std::vector<int16_t> rgb(3 * size_t(w));
    for (int32_t r = 0; r < h; ++r) {
        const uchar* row = picture.constScanLine(r);
        for (int32_t i = 0; i < w; ++i)
            for (int c = 0; c < 3; ++c)
                rgb[size_t(c) * w + i] = row[3 * i + c];
        ForwardRow(rgb.data(), rgb.data() + w, rgb.data() + 2 * w, w,
                   image.Plane0.get() + int64_t(r) * w,
                   image.Plane1.get() + int64_t(r) * image.HalfWidth,
                   image.Plane2.get() + int64_t(r) * image.HalfWidth);
    }
}

QImage PictureFromImage(cImage& image) {
    image.RenderRGB();
    if (!image.Owned || image.Format != FORMAT_RGB || image.Width <= 0 || image.Height <= 0)
        return QImage();
    const int32_t w = image.Width, h = image.Height;
    QImage picture(w, h, QImage::Format_RGB888);
    if (picture.isNull()) return picture;
    for (int32_t r = 0; r < h; ++r) {
        uchar* row = picture.scanLine(r);
        const int64_t at = int64_t(r) * w;
        for (int32_t i = 0; i < w; ++i) {
            row[3 * i] = uchar(image.Plane0[at + i]);
            row[3 * i + 1] = uchar(image.Plane1[at + i]);
            row[3 * i + 2] = uchar(image.Plane2[at + i]);
        }
    }
    return picture;
}
