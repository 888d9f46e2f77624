// Stream files opened in the window, through the same step as wavelet-cli decompress.
#include "app/OpenStream.h"

#include "shell/Commands.h"
#include "shell/Picture.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>

StreamPage OpenStream(const QString& path, const QImage& working) {
    DecodedStream stream = DecodeStreamFile(QFile::encodeName(path).toStdString());
    StreamPage page;
    page.Caption = QStringLiteral("[Compressed]: ") + QFileInfo(path).fileName();
    if (working.size() == QSize(stream.Picture.Width, stream.Picture.Height)) {
        // Measured as the Compress command measures: in YUV, against the working picture.
        cImage original;
        ReadPictureYUV(original, working);
        if (const auto measured = CompressedCaption(original, stream.Picture)) {
            page.Caption = QString::fromStdString(*measured);
            page.Measured = true;
        }
    }

    const CodecParams& header = stream.Params;
    page.ToolTip = QStringLiteral("Stream file: %1\n"
                                  "Picture: %2 x %3\n"
                                  "Color: %4 (%5)\n"
                                  "ChromaShift: %6\nLevels: %7\nSigLimit: %8\nPartition: %9")
                       .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()))
                       .arg(stream.Picture.Width)
                       .arg(stream.Picture.Height)
                       .arg(header.Color)
                       .arg(header.Color ? QStringLiteral("Y, U and V") : QStringLiteral("Y only"))
                       .arg(header.ChromaShift)
                       .arg(header.Levels)
                       .arg(header.SigLimit)
                       .arg(header.Partition);
    page.Truncated = QString::fromStdString(stream.Truncated);
    if (!page.Truncated.isEmpty()) page.ToolTip += u'\n' + page.Truncated;
    page.Picture = std::move(stream.Picture);
    return page;
}

QFileDialog* NewOpenStreamDialog(QWidget* parent) {
    auto* dialog = new QFileDialog(parent);
    dialog->setObjectName(QStringLiteral("OpenStreamDialog1"));
    dialog->setWindowTitle(QStringLiteral("Open Stream"));
    // Qt's own dialog, the same on every desktop, as the picture dialog.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilters(
        {QStringLiteral("Stream files (*.bin)"), QStringLiteral("All files (*)")});
    return dialog;
}
