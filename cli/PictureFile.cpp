// Picture files by extension.
#include "cli/PictureFile.h"

#include "shell/Picture.h"

#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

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

    // A pipe or a device cannot be replaced by another file: it is written as it is. A file is
    // written beside its place and renamed over it once complete: a failed write leaves no
    // partial picture, and an earlier file as it was.
    const QFileInfo target(name);
    const bool direct = target.exists() && !target.isFile() && !target.isDir();
    QFile device(name);
    QSaveFile replacement(name);
    QFileDevice& file = direct ? static_cast<QFileDevice&>(device) : replacement;
    if (!file.open(QIODevice::WriteOnly)) return CannotWrite(path, file.errorString());
    QImageWriter writer(&file, format);
    PictureReports reports;
    const bool encoded = writer.write(picture);
    const QStringList reported = reports.Finish();
    // The libraries' words are of use only when the encoder failed and the file did not.
    if (!encoded && file.error() == QFileDevice::NoError)
        return CannotWrite(path, reported.isEmpty() ? writer.errorString()
                                                    : reported.join(QStringLiteral("; ")));
    // A file's error is known in full once it is flushed; commit() flushes, and discards the
    // new file after a failed write.
    const bool written = direct ? device.flush() && encoded : replacement.commit();
    return written ? std::string() : CannotWrite(path, file.errorString());
}
