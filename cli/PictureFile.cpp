// Picture files by extension.
#include "cli/PictureFile.h"

#include "shell/Files.h"
#include "shell/OutputFile.h"
#include "shell/Picture.h"

#include <QImageWriter>

namespace {

std::string CannotWrite(const std::string& path, const QString& why) {
    return "Cannot write the picture \"" + ShownName(path) + "\": " + why.toStdString() + ".";
}

QString FormatList() {
    QStringList formats;
    for (const QByteArray& format : QImageWriter::supportedImageFormats())
        formats << QString::fromLatin1(format);
    return formats.join(QStringLiteral(", "));
}

} // namespace

std::string ExtensionOf(const std::string& path) {
    const size_t name = path.find_last_of('/') + 1;
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot < name) return {};
    std::string extension = path.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return extension;
}

std::string WritePictureFile(const QImage& picture, const std::string& path) {
    const QByteArray suffix = QByteArray::fromStdString(ExtensionOf(path));
    const QByteArray format = suffix.isEmpty() ? QByteArray("bmp") : suffix;
    // Checked before the file is opened, so that an unknown extension leaves no file behind.
    if (!QImageWriter::supportedImageFormats().contains(format))
        return CannotWrite(
            path, QStringLiteral("Qt writes no pictures of the format \"%1\" "
                                 "(it writes %2)")
                      .arg(QString::fromStdString(ShownName(suffix.toStdString())), FormatList()));
    if (picture.isNull()) return CannotWrite(path, QStringLiteral("there is no picture to write"));

    // A failed write leaves no partial picture, and an earlier file as it was; a pipe or a
    // device is written as it is.
    OutputFile file(path);
    if (!file.Open()) return CannotWrite(path, file.errorString());
    QImageWriter writer(&file, format);
    PictureReports reports;
    const bool encoded = writer.write(picture);
    const QStringList reported = reports.Finish();
    // The libraries' words are of use only when the encoder failed and the file did not; the
    // file is then left unwritten.
    if (!encoded && !file.Failed())
        return CannotWrite(path, reported.isEmpty() ? writer.errorString()
                                                    : reported.join(QStringLiteral("; ")));
    const std::string why = file.Commit();
    return why.empty() ? std::string() : CannotWrite(path, QString::fromStdString(why));
}
