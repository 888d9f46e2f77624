// A run of the desktop program for GUI tests: a temporary working folder, the main window
// and the folder chooser, and the errors the program showed.
#pragma once

#include "app/Platform.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "image/Image.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QSettings>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

const QString kData = QStringLiteral(WAVELET_TEST_DATA "/");
const QString kDefaultPicture = QStringLiteral(WAVELET_ASSETS "/zelp.bmp");

// One run of the program: a working folder holding `picture` as "zelp.bmp" (none when
// empty), the main window and the folder chooser, and the errors the program showed.
class Session {
  public:
    // What the program remembers goes to `settings`, a folder that sessions standing for runs
    // one after another share, or by default to this run's folder: never to the user's settings.
    // Of sessions that live at once, the newest is remembered in until it goes.
    explicit Session(const QString& picture = kDefaultPicture, const QString& settings = {}) {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("wavelet"));
        QCoreApplication::setApplicationName(QStringLiteral("wavelet"));
        SettingsFolders().push_back(settings.isEmpty() ? folder_.path() : settings);
        RememberIn(SettingsFolders().back());
        SubstituteFormFont();
        previousFolder_ = QDir::currentPath();
        QDir::setCurrent(folder_.path());
        if (!picture.isEmpty()) QFile::copy(picture, QStringLiteral("zelp.bmp"));
        previousDisplay_ = SetExceptionDisplay([this](const QString& text) { Errors << text; });
        Form = std::make_unique<TForm1>();
        Form->Browse = new TBrowse(Form.get());
    }
    ~Session() {
        Form.reset();
        SetExceptionDisplay(previousDisplay_);
        QDir::setCurrent(previousFolder_);
        // What the program remembers after this goes belongs to the session this one stood in,
        // not to a folder that is about to be removed.
        SettingsFolders().pop_back();
        RememberIn(SettingsFolders().empty()
                       ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                       : SettingsFolders().back());
    }

    template <typename T = QWidget> T* Find(const char* name) const {
        T* widget = Form->findChild<T*>(QString::fromLatin1(name));
        if (!widget) qFatal("no control %s", name);
        return widget;
    }
    QTabWidget* Pages() const { return Find<QTabWidget>("PageControl1"); }
    // Of the controls that start or change something, those that take input now.
    QStringList EnabledCommandControls() const {
        QStringList enabled;
        for (const char* name :
             {"btnCompress", "btnWavelet4_4", "btnDaubechies4", "btnDaubechies9_7", "SaveAllBtn",
              "ClosePageBtn", "rbrBpp", "rbrLen", "txtBpp", "chkColor", "txtSteps", "UpDown1",
              "Edit1", "Edit4", "MainMenu1"})
            if (Find(name)->isEnabled()) enabled << QString::fromLatin1(name);
        return enabled;
    }
    QString Path(const QString& name) const { return folder_.filePath(name); }

    std::unique_ptr<TForm1> Form;
    QStringList Errors;

  private:
    static QStringList& SettingsFolders() {
        static QStringList folders;
        return folders;
    }
    static void RememberIn(const QString& folder) {
        for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope, folder);
    }

    QTemporaryDir folder_;
    QString previousFolder_;
    ExceptionDisplay previousDisplay_;
};

// A small RGB image to show on a result page.
inline cImage PageImage(int16_t shade) {
    cImage image;
    image.AllocateRGB(3, 2);
    for (size_t i = 0; i < 6; ++i) {
        image.Plane0[i] = shade;
        image.Plane1[i] = int16_t(i * 40);
        image.Plane2[i] = int16_t(255 - shade);
    }
    return image;
}

// A left click at `at` in `widget` that waits in the event queue, as a click the user makes
// while the program is busy waits until the program handles events again.
inline void QueueClick(QWidget* widget, QPoint at) {
    for (auto [type, buttons] : {std::pair{QEvent::MouseButtonPress, Qt::LeftButton},
                                 std::pair{QEvent::MouseButtonRelease, Qt::NoButton}})
        QCoreApplication::postEvent(widget,
                                    new QMouseEvent(type, at, widget->mapToGlobal(at),
                                                    Qt::LeftButton, buttons, Qt::NoModifier));
}
inline void QueueClick(QWidget* widget) {
    QueueClick(widget, widget->rect().center());
}
// A queued click on the tab of page `index`.
inline void QueueTabClick(QTabWidget* pages, int index) {
    QueueClick(pages->tabBar(), pages->tabBar()->tabRect(index).center());
}

// Answer the next modal dialog once it is up.
inline void WhenDialogShows(std::function<void()> answer) {
    QTimer::singleShot(0, [answer = std::move(answer)] {
        QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
        answer();
    });
}

} // namespace
