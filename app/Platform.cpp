// The platform layer over Qt.
#include "app/Platform.h"

#include <QFont>
#include <QLocale>
#include <QMessageBox>

namespace {

void MessageBoxDisplay(const QString& text) {
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(), text);
}

ExceptionDisplay& CurrentDisplay() {
    static ExceptionDisplay display = MessageBoxDisplay;
    return display;
}

} // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // The windows are laid out for an 8-point sans serif of those metrics.
    QFont::insertSubstitutions(
        QStringLiteral("MS Sans Serif"),
        {QStringLiteral("Liberation Sans Narrow"), QStringLiteral("DejaVu Sans Condensed")});
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    RunGuarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

void ShowException(const QString& text) {
    CurrentDisplay()(text);
}

ExceptionDisplay SetExceptionDisplay(ExceptionDisplay display) {
    ExceptionDisplay previous = std::move(CurrentDisplay());
    CurrentDisplay() = display ? std::move(display) : MessageBoxDisplay;
    return previous;
}

BusyCursor::BusyCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyCursor::~BusyCursor() {
    QApplication::restoreOverrideCursor();
}

void ProcessMessages() {
    QCoreApplication::processEvents();
}

char UserDecimalPoint() {
    const QString point = QLocale().decimalPoint();
    return point.size() == 1 && point[0].unicode() < 128 ? char(point[0].unicode()) : '.';
}
