// The dialog of File > Open Stream....
#include "app/OpenStream.h"

#include <QFileDialog>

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
