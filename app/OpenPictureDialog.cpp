// The open dialog with its preview.
#include "app/OpenPictureDialog.h"

#include "app/PictureControl.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

TOpenPictureDialog::TOpenPictureDialog(QWidget* parent)
    : QFileDialog(parent), preview_(new QLabel(this)) {
    setObjectName(QStringLiteral("OpenPictureDialog1"));
    setWindowTitle(QStringLiteral("Open"));
    // Qt's own dialog, so that the preview can sit beside the file list.
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFile);
    setAcceptMode(QFileDialog::AcceptOpen);

    // "All pictures" holds a *.ext pattern for each format QImageReader reports, so it follows the
    // image plugins installed. Bitmaps come first, which makes them the filter the dialog starts
    // with.
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    setNameFilters({QStringLiteral("Bitmaps (*.bmp)"),
                    QStringLiteral("All pictures (%1)").arg(patterns.join(u' '))});

    preview_->setObjectName(QStringLiteral("Preview"));
    preview_->setFixedSize(160, 160);
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setFrameShape(QFrame::StyledPanel);
    // The preview is added only when the dialog's layout is a QGridLayout. It goes into a new
    // column to the right, spanning from row 1 to the last row.
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(preview_, 1, grid->columnCount(), grid->rowCount() - 1, 1);
    connect(this, &QFileDialog::currentChanged, this, &TOpenPictureDialog::ShowPreview);
}

void TOpenPictureDialog::done(int result) {
    // Any completer popup still open on the dialog's line edits is hidden before the dialog
    // closes, so that it does not stay on screen without the dialog.
    for (const QLineEdit* edit : findChildren<QLineEdit*>())
        if (const QCompleter* completer = edit->completer()) completer->popup()->hide();
    QFileDialog::done(result);
}

// Reads the whole file on each change of selection; a path that does not read as a picture clears
// the preview.
void TOpenPictureDialog::ShowPreview(const QString& path) {
    QImageReader reader(path);
    const QImage picture = reader.read();
    if (picture.isNull()) {
        preview_->clear();
        return;
    }
    // A side of a very long picture may round to nothing.
    const QSize fitted = picture.size().scaled(preview_->size(), Qt::KeepAspectRatio);
    // A 4000 x 2 picture fits to 160 x 0, which is drawn as 160 x 1.
    preview_->setPixmap(QPixmap::fromImage(ScaledForScreen(
        picture, QSize(std::max(1, fitted.width()), std::max(1, fitted.height())))));
}
