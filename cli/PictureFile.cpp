// Picture files by extension.
#include "cli/PictureFile.h"

#include <QFile>
#include <QFileInfo>
#include <QImageWriter>

namespace {

std::string CannotWrite(const std::string& path, const QString& why) {
    return "Cannot write the picture \"" + path + "\": " + why.toStdString() + ".";
}

QString FormatList() {
    QStringList formats;
    for (const QByteArray& format : QImageWriter::supportedImageFormats())
        formats << QString::fromLatin1(format);
    return formats.join(QStringLiteral(", "));
}

} // namespace

QString PathOf(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string WritePictureFile(const QImage& picture, const std::string& path) {
    const QString name = PathOf(path);
    const QByteArray suffix = QFileInfo(name).suffix().toLower().toLatin1();
    const QByteArray format = suffix.isEmpty() ? QByteArray("bmp") : suffix;
    // Checked before the file is opened, so that an unknown extension leaves no file behind.
    if (!QImageWriter::supportedImageFormats().contains(format))
        return CannotWrite(path, QStringLiteral("Qt writes no pictures of the format \"%1\" "
                                                "(it writes %2)")
                                     .arg(QString::fromLatin1(suffix), FormatList()));
    if (picture.isNull()) return CannotWrite(path, QStringLiteral("there is no picture to write"));

    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return CannotWrite(path, file.errorString());
    QImageWriter writer(&file, format);
    if (!writer.write(picture)) {
        file.close();
        return CannotWrite(path, file.error() != QFileDevice::NoError ? file.errorString()
                                                                      : writer.errorString());
    }
    if (!file.flush()) return CannotWrite(path, file.errorString());
    file.close();
    if (file.error() != QFileDevice::NoError) return CannotWrite(path, file.errorString());
    return {};
}
