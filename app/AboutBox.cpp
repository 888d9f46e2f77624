// The About box.
#include "app/AboutBox.h"

#include "shell/Version.h"

#include <QImageReader>
#include <QMessageBox>
#include <QStringList>

// Each format name QImageReader reports goes into one comma-separated list, then the placeholders
// are filled: the program's version, the Qt library loaded at run time (qVersion), the Qt headers
// it was compiled against (QT_VERSION_STR), and the compiler's __VERSION__ string.
QString AboutText() {
    QStringList formats;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        formats << QString::fromLatin1(format);
    return QStringLiteral("Wavelet %1\n"
                          "A desktop program for studying wavelet image compression.\n\n"
                          "Qt %2 (built with Qt %3 by the compiler %4)\n"
                          "Picture formats: %5")
        .arg(QString::fromLatin1(kWaveletVersion), QString::fromLatin1(qVersion()),
             QStringLiteral(QT_VERSION_STR), QStringLiteral(__VERSION__),
             formats.join(QStringLiteral(", ")));
}

// The box lives on the stack, and exec blocks until Ok closes it; the object name lets findChild
// locate it among the parent's children while it is open.
void ShowAboutBox(QWidget* parent) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("About Wavelet"), AboutText(),
                    QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("AboutBox"));
    box.exec();
}
