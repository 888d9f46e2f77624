// The platform layer over Qt.
#include "app/Platform.h"

#include <QFont>
#include <QLocale>
#include <QMessageBox>
#include <QWindow>

namespace {

// The default exception display: a critical message box titled with the program's title, over
// whichever window is active (with no active window the box has no parent).
void MessageBoxDisplay(const QString& text) {
    QMessageBox::critical(QApplication::activeWindow(), kProgramTitle, text);
}

// A function-local static, so the display exists on first use whatever the order of static
// initialization; ShowException and SetExceptionDisplay reach it only through here.
ExceptionDisplay& CurrentDisplay() {
    static ExceptionDisplay display = MessageBoxDisplay;
    return display;
}

// Swallows what the user does with mouse, keys, pen or touch in one window while it lives.
// Pointer moves pass, so hover shows where the pointer is, and so do paints and timers.
class DropInput : public QObject {
  public:
    // Installed on the application object, so the filter sees every event of every object before
    // its receiver does, for as long as this object lives.
    explicit DropInput(QWidget* window) : window_(window) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~DropInput() override { QCoreApplication::instance()->removeEventFilter(this); }

  protected:
    // Returning true swallows the event. Only the listed input types go on to the window test;
    // every other event passes.
    bool eventFilter(QObject* receiver, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            break;
        default:
            return false;
        }
        // A widget matches when its top-level window is the guarded one; other receivers, such as
        // the QWindow that takes input before its widget, match when they are that window's
        // handle. Once the window is destroyed, window_ reads null and nothing is dropped.
        if (auto* widget = qobject_cast<QWidget*>(receiver)) return widget->window() == window_;
        return window_ && receiver == window_->windowHandle();
    }

  private:
    QPointer<QWidget> window_;
};

} // namespace

void SubstituteFormFont() {
    // The windows are laid out for an 8-point sans serif of those metrics.
    QFont::insertSubstitutions(
        QStringLiteral("MS Sans Serif"),
        {QStringLiteral("Liberation Sans Narrow"), QStringLiteral("DejaVu Sans Condensed")});
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    SubstituteFormFont();
}

// Every event is dispatched inside RunGuarded: an exception from a handler is shown, and the event
// counts as not handled because `handled` is never assigned.
bool TApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    RunGuarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

void ShowException(const QString& text) {
    CurrentDisplay()(text);
}

ExceptionDisplay SetExceptionDisplay(ExceptionDisplay display) {
    // The current display is moved out to be returned; a null argument puts the message box back
    // rather than leaving no display.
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

RunningCommand::RunningCommand(QWidget* window, const QList<QWidget*>& controls)
    : window_(window), focus_(window->focusWidget()) {
    // Only controls still enabled are disabled and recorded, so the destructor re-enables just
    // those. The focus widget is taken in the initializer, before disabling can move the focus.
    for (QWidget* control : controls)
        if (control->isEnabled()) {
            control->setEnabled(false);
            disabled_ << control;
        }
}

RunningCommand::~RunningCommand() {
    {
        // The filter lives only across this one pass. Input queued for the window is delivered
        // while the controls are still disabled and the filter is swallowing it; the controls are
        // re-enabled only after the filter is gone.
        const DropInput drop(window_);
        QCoreApplication::processEvents();
    }
    for (const QPointer<QWidget>& control : disabled_)
        if (control) control->setEnabled(true);
    // Disabling the control with the focus took the focus from the window.
    if (window_ && focus_ && !window_->focusWidget() && focus_->isEnabled())
        focus_->setFocus(Qt::OtherFocusReason);
}

void ProcessMessages() {
    QCoreApplication::processEvents();
}

// Falls back to '.' when the locale's separator is not a single ASCII character; a locale with ","
// gives ','.
char UserDecimalPoint() {
    const QString point = QLocale().decimalPoint();
    return point.size() == 1 && point[0].unicode() < 128 ? char(point[0].unicode()) : '.';
}
