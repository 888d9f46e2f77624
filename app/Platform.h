// The thin layer between the program and Qt: the application object with its exception
// display, the busy cursor, the controls locked while a command runs, one pass over pending
// events and the user's number format.
#pragma once

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>

// The application's title, on its message boxes.
inline const QString kProgramTitle = QStringLiteral("Wavelet");

// The fonts that stand in for the one the forms name ("MS Sans Serif"); the application object
// installs them.
void SubstituteFormFont();

// The application object: an exception that escapes an event handler is shown by the
// exception display and the program goes on.
class TApplication : public QApplication {
  public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Show an error's text; by default in a message box, replaceable (tests record it instead).
void ShowException(const QString& text);
using ExceptionDisplay = std::function<void(const QString&)>;
// Install another display; returns the one it replaces.
ExceptionDisplay SetExceptionDisplay(ExceptionDisplay display);

// Run a handler, showing any exception it raises; returns false when it raised one.
template <typename Handler> bool RunGuarded(Handler&& handler) {
    try {
        handler();
        return true;
    } catch (const std::exception& error) {
        ShowException(QString::fromUtf8(error.what()));
    } catch (...) {
        ShowException(QStringLiteral("An unknown error occurred."));
    }
    return false;
}

// The busy cursor for the whole application while the object lives.
class BusyCursor {
  public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// While a command runs, the given controls of `window` (and all they hold) take no input. On
// leaving, the input that queued up for the window meanwhile is delivered and dropped: clicks
// on the controls find them still disabled, and a filter drops the rest (a page's tab, keys),
// so that nothing done during the command acts after it. Controls disabled before stay
// disabled, and the control that had the focus gets it back.
class RunningCommand {
  public:
    RunningCommand(QWidget* window, const QList<QWidget*>& controls);
    ~RunningCommand();
    RunningCommand(const RunningCommand&) = delete;
    RunningCommand& operator=(const RunningCommand&) = delete;

  private:
    QPointer<QWidget> window_;
    QPointer<QWidget> focus_;
    QList<QPointer<QWidget>> disabled_;
};

// Handle the window messages already waiting, once.
void ProcessMessages();

// The user's decimal separator.
char UserDecimalPoint();
