// Picture files by extension.
#include "cli/PictureFile.h"

#include "shell/Files.h"
#include "shell/Picture.h"

#include <QImageWriter>

namespace {

// Used only in the refusal sentence, to list what Qt can write.
QString FormatList() {
    QStringList formats;
    for (const QByteArray& format : QImageWriter::supportedImageFormats())
        formats << QString::fromLatin1(format);
    return formats.join(QStringLiteral(", "));
}

// The format Qt writes for the name's extension: a bitmap when it has none.
QByteArray FormatOf(const std::string& path) {
    const QByteArray suffix = QByteArray::fromStdString(ExtensionOf(path));
    return suffix.isEmpty() ? QByteArray("bmp") : suffix;
}

} // namespace

std::string CannotWritePicture(const std::string& path, const std::string& why) {
    return "Cannot write the picture \"" + ShownName(path) + "\": " + why + ".";
}

std::string ExtensionOf(const std::string& path) {
    // With no slash, npos + 1 wraps to 0. For "a.b/c" the last dot (1) lies before the name (4),
    // so a dot in a directory gives no extension.
    const size_t name = path.find_last_of('/') + 1;
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot < name) return {};
    std::string extension = path.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return extension;
}

OutputFile& AddPictureOutput(OutputFiles& outputs, const std::string& path) {
    std::string refused;
    // The check runs before the file is opened for writing; the reason is handed to Add with the
    // path.
    if (!QImageWriter::supportedImageFormats().contains(FormatOf(path)))
        refused = CannotWritePicture(
            path, QStringLiteral("Qt writes no pictures of the format \"%1\" (it writes %2)")
                      .arg(QString::fromStdString(ShownName(ExtensionOf(path))), FormatList())
                      .toStdString());
    // The lambda keeps its own copy of path, so later failures name this file.
    return outputs.Add(
        path, [path](const std::string& why) { return CannotWritePicture(path, why); }, refused);
}

std::string WritePicture(const QImage& picture, OutputFile& file) {
    if (picture.isNull()) return CannotWritePicture(file.Path(), "there is no picture to write");
    QImageWriter writer(&file, FormatOf(file.Path()));
    // Lives across the write to collect what the image libraries report during it.
    PictureReports reports;
    const bool encoded = writer.write(picture);
    const QStringList reported = reports.Finish();
    // The libraries' words are of use only when the encoder failed and the file did not; the
    // file is then left unwritten.
    if (encoded || file.Failed()) return {};
    // The libraries' own reports are preferred; Qt's errorString is used only when they said
    // nothing.
    return CannotWritePicture(
        file.Path(),
        (reported.isEmpty() ? writer.errorString() : reported.join(QStringLiteral("; ")))
            .toStdString());
}
