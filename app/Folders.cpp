// Folders kept through QSettings, under the application's organisation and name.
#include "app/Folders.h"

#include <QFileInfo>
#include <QSettings>

namespace {

QString Key(const QString& dialog) {
    return QStringLiteral("Folders/") + dialog;
}

} // namespace

QString LastFolder(const QString& dialog, const QString& fallback) {
    const QString folder = QSettings().value(Key(dialog)).toString();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : fallback;
}

void KeepFolder(const QString& dialog, const QString& folder) {
    QSettings().setValue(Key(dialog), folder);
}
