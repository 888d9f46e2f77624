// The desktop program driven offscreen, each case in a temporary working folder.
#include "Session.h"
#include "app/OpenPictureDialog.h"
#include "app/PictureControl.h"
#include "app/Platform.h"
#include "app/RateDistortionPage.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "app/UpDown.h"
#include "app/WalkthroughDialog.h"
#include "shell/Commands.h"
#include "shell/Picture.h"
#include "tests/FullDisk.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Gives the whole contents, or an empty array if the file cannot be opened, so a missing file and
// an empty one read alike.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// On failure QVERIFY and QCOMPARE return only from this helper; the failure is recorded, but the
// calling test goes on.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The caption the round trip gives outside the window: the picture loaded, converted to RGB and
// run through RoundTrip. Tests compare the tab text with it, so the window and the library must
// agree.
QString ExpectedRoundTripCaption(const QString& picture) {
    return QString::fromStdString(
        RoundTrip(RgbPictureOf(LoadPicture(picture)), picture.toStdString()).value().Caption);
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void startupShowsTheRoundTripOfTheDefaultPicture();
    void startupWithoutTheDefaultPictureShowsTheErrorAndAnEmptyPage();
    void greyPictureHasNoLoss();
    void eightBitPictureIsConvertedToTwentyFourBits();
    void cancellingOpenRunsTheRoundTripAgain();
    void openingAPictureShowsItsRoundTrip();
    void openDialogLeavesNoCompletionAfterEnter();
    void openingADamagedPictureKeepsTheWorkingPicture();
    void resetWithoutAPictureChangesNothing();
    void controlsHaveTheirNamesCaptionsAndStates();
    void tabOrderFollowsTheDesign();
    void screenReadersNameEachControlByItsLabel();
    void upDownStaysWithinOneToTen();
    void targetSwitchEnablesOneEdit();
    void leftPaneFollowsTheResizeRule();
    void closePageKeepsTheFirstPageAndActivatesThePageBefore();
    void saveAllWithOnlyTheFirstPageShowsNoDialog();
    void saveAllWritesEveryPageUnderItsOwnName();
    void saveAllCancelledSavesNothing();
    void saveAllStopsAtAFileThatCannotBeWritten();
    void saveAllOnAFullDiskKeepsTheEarlierFiles();
    void clicksQueuedDuringResetAreDropped();
    void pageBarsLeaveTheMenuBarsMnemonicsAlone();
    void coderWalkthroughStepsThroughTheStreamsOwnBits();
    void coderWalkthroughCodesABlockPickedOnThePicture();
    void runsAtOnceRememberEachInItsOwnFolderAndLeaveNone();
};

void MainWindowTest::startupShowsTheRoundTripOfTheDefaultPicture() {
    Session session;
    QVERIFY(session.Errors.isEmpty());
    const QString caption = session.Pages()->tabText(0);
    // Both RMSE and PSNR are shown with exactly two decimals after the [YUV] marker.
    QVERIFY(QRegularExpression(
                QStringLiteral("^\\[YUV\\]: RMSE = \\d+\\.\\d\\d, PSNR = \\d+\\.\\d\\d$"))
                .match(caption)
                .hasMatch());
    QCOMPARE(caption, ExpectedRoundTripCaption(kDefaultPicture));
    // The default picture is 512 by 512, and the second image holds a picture of the same size.
    QCOMPARE(session.Find<TImage>("Image1")->Picture().size(), QSize(512, 512));
    QCOMPARE(session.Find<TImage>("Image2")->Picture().size(), QSize(512, 512));
    QCOMPARE(session.Form->windowTitle(), QStringLiteral("Form1"));
}

void MainWindowTest::startupWithoutTheDefaultPictureShowsTheErrorAndAnEmptyPage() {
    // With an empty path given to Session, the single error must still name zelp.bmp, and tab 0
    // keeps its design-time caption.
    Session session(QString{});
    QCOMPARE(session.Errors.size(), 1);
    QVERIFY(session.Errors[0].contains(QStringLiteral("zelp.bmp")));
    QCOMPARE(session.Pages()->tabText(0), QStringLiteral("Konverzija u YUV"));
    QVERIFY(session.Find<TImage>("Image1")->Picture().isNull());
}

void MainWindowTest::greyPictureHasNoLoss() {
    // A grey picture's round trip through YUV loses nothing: RMSE 0.00, and PSNR shown as 1000.00
    // where the error is zero.
    Session session(kData + "grey16x16_24bit.bmp");
    QCOMPARE(session.Pages()->tabText(0), QStringLiteral("[YUV]: RMSE = 0.00, PSNR = 1000.00"));
}

void MainWindowTest::eightBitPictureIsConvertedToTwentyFourBits() {
    // The palette file must load as RGB888 with its colours unchanged, and give the same
    // round-trip caption as its 24-bit twin.
    Session session(kData + "rgb9x7_8bit_palette.bmp");
    const QImage& picture = session.Find<TImage>("Image1")->Picture();
    QCOMPARE(picture.format(), QImage::Format_RGB888);
    QCOMPARE(picture.pixel(0, 0), qRgb(255, 0, 0));
    QCOMPARE(picture.pixel(4, 3), qRgb(0, 0, 0));
    QCOMPARE(picture.pixel(1, 6), qRgb(32, 252, 146));
    QCOMPARE(session.Pages()->tabText(0), ExpectedRoundTripCaption(kData + "rgb9x7_24bit.bmp"));
}

void MainWindowTest::cancellingOpenRunsTheRoundTripAgain() {
    Session session;
    const QString caption = session.Pages()->tabText(0);
    // The caption is overwritten so that only a fresh run of the round trip can restore it;
    // cancelling the open dialog must bring that run about.
    session.Pages()->setTabText(0, QStringLiteral("stale"));
    // The callback is registered before OpenClick because the dialog is answered from inside that
    // call.
    WhenDialogShows([&] { session.Form->OpenPictureDialog1->reject(); });
    session.Form->OpenClick();
    QCOMPARE(session.Pages()->tabText(0), caption);
    QVERIFY(session.Errors.isEmpty());
}

void MainWindowTest::openingAPictureShowsItsRoundTrip() {
    Session session;
    WhenDialogShows([&] {
        session.Form->OpenPictureDialog1->selectFile(kData + "rgb9x7_24bit.bmp");
        QMetaObject::invokeMethod(session.Form->OpenPictureDialog1, "accept");
    });
    QVERIFY(RunGuarded([&] { session.Form->OpenClick(); }));
    QVERIFY2(session.Errors.isEmpty(), qPrintable(session.Errors.join('\n')));
    QCOMPARE(session.Find<TImage>("Image1")->Picture().size(), QSize(9, 7));
    QCOMPARE(session.Pages()->tabText(0), ExpectedRoundTripCaption(kData + "rgb9x7_24bit.bmp"));
}

void MainWindowTest::openDialogLeavesNoCompletionAfterEnter() {
    Session session;
    // The form is shown so the dialog opens over a visible window and the completion popup can
    // actually appear.
    session.Form->show();
    QVERIFY(QTest::qWaitForWindowExposed(session.Form.get()));
    TOpenPictureDialog* dialog = session.Form->OpenPictureDialog1;
    dialog->setDirectory(kData);
    QWidget* popup = nullptr;
    WhenDialogShows([&] {
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name && name->completer());
        // The folder's names are read in the background; the completion offers them once read.
        auto* list = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
        QVERIFY(list);
        // The completer has nothing to offer until the folder's list is filled, so the test waits
        // for rows before typing.
        QTRY_VERIFY(list->model()->rowCount(list->rootIndex()) > 0);
        // A name's start typed: the completion pops up, and Enter takes the name typed whole.
        name->setFocus();
        QTest::keyClicks(name, QStringLiteral("rgb9x7_24"));
        popup = name->completer()->popup();
        QTRY_VERIFY(popup->isVisible());
        QTest::keyClicks(name, QStringLiteral("bit.bmp"));
        QTest::keyClick(name, Qt::Key_Return);
        // If the completion popup took the first Return and the dialog is still open, a Return on
        // the popup itself must close it.
        if (dialog->isVisible()) QTest::keyClick(popup, Qt::Key_Return);
    });
    QVERIFY(RunGuarded([&] { session.Form->OpenClick(); }));
    QVERIFY2(session.Errors.isEmpty(), qPrintable(session.Errors.join('\n')));
    QCOMPARE(session.Find<TImage>("Image1")->Picture().size(), QSize(9, 7));
    QVERIFY(popup);
    // The popup was really found while typing, and it must be hidden once the dialog has accepted
    // the name.
    QVERIFY(!popup->isVisible());
}

void MainWindowTest::openingADamagedPictureKeepsTheWorkingPicture() {
    // A truncated bitmap and a file that is no picture at all must both fail the same way.
    for (const char* name : {"rgb9x7_24bit_truncated.bmp", "not_a_picture.bmp"}) {
        Session session;
        // Command controls enabled before the open; the same set must be enabled after the
        // failure, so none are left disabled.
        const QStringList all = session.EnabledCommandControls();
        const QImage before = session.Find<TImage>("Image1")->Picture();
        const QString caption = session.Pages()->tabText(0);
        session.Pages()->setTabText(0, QStringLiteral("stale"));
        WhenDialogShows([&] {
            session.Form->OpenPictureDialog1->selectFile(kData + name);
            QMetaObject::invokeMethod(session.Form->OpenPictureDialog1, "accept");
        });
        QVERIFY(RunGuarded([&] { session.Form->OpenClick(); }));
        QCOMPARE(session.Errors.size(), 1);
        QVERIFY2(session.Errors[0].contains(QString::fromLatin1(name)),
                 qPrintable(session.Errors[0]));
        // The working picture is compared as an image, so any change to its pixels fails the
        // check.
        QVERIFY(session.Find<TImage>("Image1")->Picture() == before);
        // The round trip does not run again after a failed load.
        QCOMPARE(session.Pages()->tabText(0), QStringLiteral("stale"));
        QCOMPARE(session.EnabledCommandControls(), all);
    }
}

void MainWindowTest::resetWithoutAPictureChangesNothing() {
    Session session(QString{});
    // The startup error about the missing default picture is cleared, so any error counted
    // afterwards comes from Reset alone.
    session.Errors.clear();
    QVERIFY(RunGuarded([&] { session.Form->ResetMenuClick(); }));
    QVERIFY(session.Errors.isEmpty());
    QCOMPARE(session.Pages()->tabText(0), QStringLiteral("Konverzija u YUV"));
}

void MainWindowTest::controlsHaveTheirNamesCaptionsAndStates() {
    Session session;
    struct Control {
        const char* name;
        const char* text;
        bool enabled;
        int checked; // -1 where the control has no checked state
    };
    // Each row gives the object name, the exact text (decimal comma and group titles' spaces
    // kept), whether it is enabled, and its checked state.
    const Control controls[] = {
        {"GroupBox1", "Compression: ", true, -1},
        {"rbrBpp", "By bits per pixel (bpp)", true, 1},
        {"txtBpp", "0,1", true, -1},
        {"Label1", "bpp,", true, -1},
        {"BppLenLabel", "", true, -1},
        {"rbrLen", "By File Length (Bytes)", true, 0},
        {"txtLen", "2000", false, -1},
        {"Label5", "bytes,", true, -1},
        {"LenBppLabel", "", true, -1},
        {"chkColor", "COLOR", true, 1},
        {"btnCompress", "Compress", true, -1},
        {"GroupBox2", " Ratio: ", true, -1},
        {"Label4", "RGB compressed:", true, -1},
        {"Edit1", "", true, -1},
        {"Label6", "YUV compressed:", true, -1},
        {"Edit4", "", true, -1},
        {"GroupBox3", "Wavelet Transform: ", true, -1},
        {"Label7", "Steps:", true, -1},
        {"txtSteps", "1", true, -1},
        {"btnWavelet4_4", "Wavelet 4/4", true, -1},
        {"btnDaubechies4", "Daubechies 4", true, -1},
        {"btnDaubechies9_7", "Daubechies 9/7", true, -1},
        {"Label2", "Compress Time [ms] :", true, -1},
        {"Edit2", "", true, -1},
        {"Label3", "Decompress Time [ms] :", true, -1},
        {"Edit3", "", true, -1},
        {"SaveAllBtn", "Save All", true, -1},
        {"ClosePageBtn", "Close Page", true, -1},
    };
    for (const Control& c : controls) {
        QWidget* w = session.Find(c.name);
        QString text;
        // The text is taken from whichever of the four kinds the widget is; a widget of none of
        // these kinds compares as empty text.
        if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
        if (auto* e = qobject_cast<QLineEdit*>(w)) text = e->text();
        if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
        if (auto* g = qobject_cast<QGroupBox*>(w)) text = g->title();
        QCOMPARE(text, QString::fromLatin1(c.text));
        QCOMPARE(w->isEnabled(), c.enabled);
        // The checked state is read only for rows that have one, and the widget is then cast to a
        // button.
        if (c.checked >= 0)
            QCOMPARE(qobject_cast<QAbstractButton*>(w)->isChecked(), c.checked == 1);
    }
    QVERIFY(session.Find<QLineEdit>("Edit2")->isReadOnly());
    QVERIFY(session.Find<QLineEdit>("Edit3")->isReadOnly());
    QVERIFY(!session.Find<QLineEdit>("Edit1")->isReadOnly());
    // The three filter buttons carry Tag values 1, 2 and 3.
    QCOMPARE(session.Find("btnWavelet4_4")->property("Tag").toInt(), 1);
    QCOMPARE(session.Find("btnDaubechies4")->property("Tag").toInt(), 2);
    QCOMPARE(session.Find("btnDaubechies9_7")->property("Tag").toInt(), 3);
    QCOMPARE(session.Find<QTabWidget>("PageControl2")->tabText(0), QStringLiteral("Original"));

    // Captions as the user reads them; the "&" marks a mnemonic.
    auto* file = session.Find<QMenu>("File1");
    QCOMPARE(QString(file->title()).remove(u'&'), QStringLiteral("File"));
    QStringList items;
    for (QAction* action : file->actions())
        items << (action->isSeparator() ? "-" : QString(action->text()).remove(u'&'));
    // The designed items in their order, and Open Stream... and the exports beside Open Picture.
    QCOMPARE(items, (QStringList{"Open Picture", "Open Stream...", "Export Figure...",
                                 "Export Report...", "Reset", "-", "Exit"}));

    // The folder chooser used by Save All is checked for its title, size, bold prompt, default
    // button and child controls.
    TBrowse* browse = session.Form->Browse;
    QCOMPARE(browse->windowTitle(), QStringLiteral("Browse..."));
    QCOMPARE(browse->size(), QSize(280, 370));
    auto* label = browse->findChild<QLabel*>(QStringLiteral("Label1"));
    QCOMPARE(label->text(), QStringLiteral("Odaberite direktorij za spremanje slika..."));
    QVERIFY(label->font().bold());
    QVERIFY(browse->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->isDefault());
    QVERIFY(browse->findChild<QWidget*>(QStringLiteral("DriveComboBox1")));
    QVERIFY(browse->findChild<QWidget*>(QStringLiteral("DirectoryListBox1")));
    QVERIFY(browse->findChild<QWidget*>(QStringLiteral("BitBtn2")));
}

void MainWindowTest::tabOrderFollowsTheDesign() {
    Session session;
    const QStringList order{
        "Edit3",        "Edit2",  "SaveAllBtn",       "ClosePageBtn", "rbrBpp",
        "rbrLen",       "txtBpp", "txtLen",           "chkColor",     "btnCompress",
        "Edit1",        "Edit4",  "btnDaubechies9_7", "txtSteps",     "btnDaubechies4",
        "btnWavelet4_4"};
    // The walk starts at Edit3, the first control in the designed order.
    QWidget* w = session.Find(order[0].toLatin1().constData());
    for (qsizetype i = 1; i < order.size(); ++i) {
        // Unnamed widgets and names not in the list are skipped, so other widgets may sit between
        // listed controls, but the next listed control reached must be order[i].
        do {
            w = w->nextInFocusChain();
        } while (w->objectName().isEmpty() || !order.contains(w->objectName()));
        QCOMPARE(w->objectName(), order[i]);
    }
}

void MainWindowTest::screenReadersNameEachControlByItsLabel() {
    Session session;
    const auto nameOf = [](QWidget* widget) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        // An empty string is returned where a widget has no accessible interface, so that check
        // fails.
        return accessible ? accessible->text(QAccessible::Name) : QString();
    };
    const std::pair<const char*, const char*> edits[] = {
        {"txtBpp", "Bits per pixel"},
        {"txtLen", "File length in bytes"},
        {"Edit1", "RGB compressed"},
        {"Edit4", "YUV compressed"},
        {"txtSteps", "Steps"},
        {"Edit2", "Compress time [ms]"},
        {"Edit3", "Decompress time [ms]"},
        {"UpDown1", "Steps up or down"},
    };
    for (const auto& [control, name] : edits)
        QCOMPARE(nameOf(session.Find(control)), QString::fromLatin1(name));

    session.Find<QPushButton>("btnCompress")->click();
    QVERIFY2(session.Errors.isEmpty(), qPrintable(session.Errors.join('\n')));
    // The compressed page's slider must carry its own accessible name.
    QCOMPARE(nameOf(session.Pages()->currentWidget()->findChild<QSlider*>()),
             QStringLiteral("Words of the stream decoded"));
    session.Find<QAction>("RateDistortion1")->trigger();
    auto* sweep = qobject_cast<TRateDistortionPage*>(session.Pages()->currentWidget());
    QVERIFY(sweep);
    QCOMPARE(nameOf(sweep->findChild<QProgressBar*>()), QStringLiteral("Sweep progress"));
    // The case ends only after Done, so the cancelled sweep has stopped before the session goes.
    sweep->Cancel();
    QTRY_VERIFY_WITH_TIMEOUT(sweep->Done(), 60000);
}

void MainWindowTest::upDownStaysWithinOneToTen() {
    Session session;
    auto* steps = session.Find<QLineEdit>("txtSteps");
    auto* upDown = session.Find<TUpDown>("UpDown1");
    // Twelve clicks up from 1 would pass 10, so the value must stop there.
    for (int i = 0; i < 12; ++i)
        upDown->UpButton()->click();
    QCOMPARE(steps->text(), QStringLiteral("10"));
    steps->setText(QStringLiteral("3"));
    upDown->DownButton()->click();
    QCOMPARE(steps->text(), QStringLiteral("2"));
    // Five clicks down from 2 would pass 1; the value must stay at 1.
    for (int i = 0; i < 5; ++i)
        upDown->DownButton()->click();
    QCOMPARE(steps->text(), QStringLiteral("1"));
}

void MainWindowTest::targetSwitchEnablesOneEdit() {
    Session session;
    auto* bpp = session.Find<QLineEdit>("txtBpp");
    auto* len = session.Find<QLineEdit>("txtLen");
    session.Find<QRadioButton>("rbrLen")->click();
    QVERIFY(!bpp->isEnabled());
    QVERIFY(len->isEnabled());
    session.Find<QRadioButton>("rbrBpp")->click();
    QVERIFY(bpp->isEnabled());
    QVERIFY(!len->isEnabled());
}

void MainWindowTest::leftPaneFollowsTheResizeRule() {
    Session session;
    QWidget* left = session.Find("Panel2");
    // Before the form is shown, the limit is half the frame's width minus 4; for example, a frame
    // 1000 wide gives 496.
    QCOMPARE(left->maximumWidth(), session.Form->frameGeometry().width() / 2 - 4);
    session.Form->show();
    QVERIFY(QTest::qWaitForWindowExposed(session.Form.get()));
    // 801 is odd: integer division gives 801 / 2 - 4 = 396. QTRY waits because the layout settles
    // asynchronously after a resize.
    for (int width : {1000, 801, 1500}) {
        session.Form->resize(width, 700);
        QTRY_COMPARE(left->width(), session.Form->frameGeometry().width() / 2 - 4);
    }
}

void MainWindowTest::closePageKeepsTheFirstPageAndActivatesThePageBefore() {
    Session session;
    QTabWidget* pages = session.Pages();
    // With only the first page open, closing must do nothing.
    session.Form->ClosePageBtnClick();
    QCOMPARE(pages->count(), 1);
    for (int i = 1; i <= 3; ++i) {
        cImage image = PageImage(int16_t(i * 50));
        session.Form->AddResultPage(image, QStringLiteral("page %1").arg(i));
        // Each added page becomes the current one, at index i.
        QCOMPARE(pages->currentIndex(), i);
    }
    pages->setCurrentIndex(1);
    // Closing page 1 of four makes page 0, the one before it, current, and moves page 2 down into
    // slot 1.
    session.Form->ClosePageBtnClick();
    QCOMPARE(pages->count(), 3);
    QCOMPARE(pages->currentIndex(), 0);
    QCOMPARE(pages->tabText(1), QStringLiteral("page 2"));
    // With page 0 current, closing is refused and three pages remain.
    session.Form->ClosePageBtnClick();
    QCOMPARE(pages->count(), 3);

    pages->setCurrentIndex(2);
    session.Form->ClosePageBtnClick();
    QCOMPARE(pages->currentIndex(), 1);
    QCOMPARE(pages->count(), 2);
}

void MainWindowTest::saveAllWithOnlyTheFirstPageShowsNoDialog() {
    Session session;
    bool shown = false;
    // The zero-delay timer fires only when events are processed, which includes inside any
    // dialog's exec. Were a dialog shown, it would be seen and rejected there; otherwise the timer
    // fires at processEvents and finds no modal widget.
    QTimer::singleShot(0, [&] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            shown = true;
            qobject_cast<QDialog*>(dialog)->reject();
        }
    });
    session.Form->SaveAllBtnClick();
    QCoreApplication::processEvents();
    QVERIFY(!shown);
}

void MainWindowTest::saveAllWritesEveryPageUnderItsOwnName() {
    Session session;
    // The captions repeat one name, hold a slash and a colon, and the last one holds a backslash,
    // to test how captions become file names.
    const QStringList captions{"[WT, Wavelet 4/4]: Steps = 1", "[WT, Wavelet 4/4]: Steps = 1",
                               "[Compressed]: RMSE = 1.00, PSNR = 2.00", "a\\b"};
    for (int i = 0; i < captions.size(); ++i) {
        cImage image = PageImage(int16_t(40 * i));
        session.Form->AddResultPage(image, captions[i]);
    }
    QDir out(session.Path(QStringLiteral("out")));
    QVERIFY(out.mkpath(QStringLiteral(".")));
    // A file left by an earlier save is replaced.
    QFile stale(out.filePath(QStringLiteral("Original.bmp")));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("old");
    stale.close();

    // The chooser is pointed at out and confirmed by its default button, just as a user would do
    // it.
    WhenDialogShows([&] {
        session.Form->Browse->SelectFolder(out.path());
        session.Form->Browse->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
    });
    QVERIFY(RunGuarded([&] { session.Form->SaveAllBtnClick(); }));
    QVERIFY2(session.Errors.isEmpty(), qPrintable(session.Errors.join('\n')));
    QCOMPARE(session.Form->Browse->ChosenFolder, out.path());

    // A slash or backslash becomes an underscore, and a repeated name gets the suffix (2); page 0
    // is always saved as Original.bmp.
    const QStringList expected{"Original.bmp", "[WT, Wavelet 4_4]: Steps = 1.bmp",
                               "[WT, Wavelet 4_4]: Steps = 1 (2).bmp",
                               "[Compressed]: RMSE = 1.00, PSNR = 2.00.bmp", "a_b.bmp"};
    QStringList written = out.entryList(QDir::Files);
    written.sort();
    QStringList sorted = expected;
    sorted.sort();
    QCOMPARE(written, sorted);
    for (int i = 0; i < expected.size(); ++i) {
        QFile file(out.filePath(expected[i]));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // In a BMP header, bytes 28 and 29 hold bits per pixel, so 24 at byte 28 means every file
        // is saved at 24 bits.
        const QByteArray head = file.read(30);
        QCOMPARE(head.left(2), QByteArray("BM"));
        QCOMPARE(int(head[28]), 24);
        const QImage saved(out.filePath(expected[i]));
        // expected[i] is the file of page i, so Original.bmp, which replaced the stale file, is
        // compared with page 0.
        QCOMPARE(saved.convertToFormat(QImage::Format_RGB888),
                 session.Form->PagePicture(i)->Picture().convertToFormat(QImage::Format_RGB888));
    }

    // The chooser keeps its folder for the next save.
    WhenDialogShows([&] {
        // The chooser must open on the folder chosen the last time; rejecting it ends the second
        // save without writing anything.
        QCOMPARE(session.Form->Browse->SelectedFolder(), out.path());
        session.Form->Browse->reject();
    });
    session.Form->SaveAllBtnClick();
}

void MainWindowTest::saveAllCancelledSavesNothing() {
    Session session;
    cImage image = PageImage(10);
    session.Form->AddResultPage(image, QStringLiteral("page"));
    QDir out(session.Path(QStringLiteral("out")));
    QVERIFY(out.mkpath(QStringLiteral(".")));
    WhenDialogShows([&] {
        session.Form->Browse->SelectFolder(out.path());
        // Escape rejects the chooser even though a folder was selected, so the out folder must
        // stay empty.
        QTest::keyClick(session.Form->Browse, Qt::Key_Escape);
    });
    session.Form->SaveAllBtnClick();
    QVERIFY(out.entryList(QDir::Files).isEmpty());
}

void MainWindowTest::saveAllStopsAtAFileThatCannotBeWritten() {
    Session session;
    for (const char* caption : {"first", "second"}) {
        cImage image = PageImage(10);
        session.Form->AddResultPage(image, QString::fromLatin1(caption));
    }
    QDir out(session.Path(QStringLiteral("out")));
    // A folder named first.bmp sits where the first page's file would go. Writing it fails,
    // Original.bmp saved before it stays, and second.bmp after it is never written.
    QVERIFY(out.mkpath(QStringLiteral("first.bmp")));
    WhenDialogShows([&] {
        session.Form->Browse->SelectFolder(out.path());
        session.Form->Browse->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
    });
    QVERIFY(RunGuarded([&] { session.Form->SaveAllBtnClick(); }));
    QCOMPARE(session.Errors.size(), 1);
    QVERIFY2(session.Errors[0].contains(QStringLiteral("first.bmp")),
             qPrintable(session.Errors[0]));
    QVERIFY(QFile::exists(out.filePath(QStringLiteral("Original.bmp"))));
    QVERIFY(!QFile::exists(out.filePath(QStringLiteral("second.bmp"))));
}

void MainWindowTest::saveAllOnAFullDiskKeepsTheEarlierFiles() {
    // Page 0 is the round trip: of the default picture a bitmap of 786486 bytes, of the small
    // one 250 bytes; "mid" needs 9270 bytes, less than a file's write buffer, and "big" 1080054.
    struct Case {
        QString picture;
        rlim_t room;
        QString failing;
        QStringList saved; // in page order, before the one that fails
        QStringList present;
    };
    const QStringList files{"Original.bmp", "big.bmp", "mid.bmp", "small.bmp"};
    // Case 1: 4096 bytes cannot hold Original's 786486, so nothing is saved and only the three
    // earlier files remain. Case 2: 800000 holds Original, small's 250 and mid's 9270, but not
    // big's 1080054. Case 3: with the small picture, Original and small fit in 8192, but mid's
    // 9270 does not.
    const Case cases[] = {{kDefaultPicture,
                           4096,
                           QStringLiteral("Original.bmp"),
                           {},
                           {"Original.bmp", "big.bmp", "mid.bmp"}},
                          {kDefaultPicture,
                           800000,
                           QStringLiteral("big.bmp"),
                           {"Original.bmp", "small.bmp", "mid.bmp"},
                           files},
                          {kData + "rgb9x7_24bit.bmp",
                           8192,
                           QStringLiteral("mid.bmp"),
                           {"Original.bmp", "small.bmp"},
                           files}};
    for (const Case& c : cases) {
        Session session(c.picture);
        const QStringList all = session.EnabledCommandControls();
        cImage small = PageImage(10);
        session.Form->AddResultPage(small, QStringLiteral("small"));
        cImage mid;
        mid.AllocateRGB(64, 48);
        session.Form->AddResultPage(mid, QStringLiteral("mid"));
        cImage big;
        big.AllocateRGB(600, 600);
        session.Form->AddResultPage(big, QStringLiteral("big"));
        // A fifth page follows big; its after.bmp must never appear, since saving stops at the
        // first failure.
        session.Form->AddResultPage(small, QStringLiteral("after"));
        QDir out(session.Path(QStringLiteral("out")));
        QVERIFY(out.mkpath(QStringLiteral(".")));
        const QByteArray earlier("a bitmap saved before");
        // Earlier contents are placed where the failing file will go in every case, so a partly
        // written file would show.
        for (const char* name : {"Original.bmp", "mid.bmp", "big.bmp"})
            WriteFile(out.filePath(QString::fromLatin1(name)), earlier);

        WhenDialogShows([&] {
            session.Form->Browse->SelectFolder(out.path());
            session.Form->Browse->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
        });
        {
            // The limit holds only inside this block, so reading the results afterwards is not
            // limited.
            FullDisk disk(c.room);
            QVERIFY(RunGuarded([&] { session.Form->SaveAllBtnClick(); }));
        }
        QCOMPARE(session.Errors.size(), 1);
        // The error must name the full path of the failing file and the system's text for EFBIG.
        QVERIFY2(session.Errors[0].contains(out.filePath(c.failing)) &&
                     session.Errors[0].contains(QString::fromLocal8Bit(std::strerror(EFBIG))),
                 qPrintable(session.Errors[0]));
        // The file that failed keeps its earlier bytes; files saved before it are complete;
        // nothing else is there, no temporary file and no file of a later page.
        QCOMPARE(ReadFile(out.filePath(c.failing)), earlier);
        // Hidden and system files are listed too, so a temporary file left behind would break the
        // comparison with c.present.
        QCOMPARE(out.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name), c.present);
        // c.saved is in page order, so entry page is compared with page page's picture.
        for (int page = 0; page < c.saved.size(); ++page) {
            const QString& name = c.saved[page];
            QCOMPARE(
                QImage(out.filePath(name)).convertToFormat(QImage::Format_RGB888),
                session.Form->PagePicture(page)->Picture().convertToFormat(QImage::Format_RGB888));
        }
        QCOMPARE(session.EnabledCommandControls(), all);
    }
}

void MainWindowTest::clicksQueuedDuringResetAreDropped() {
    Session session;
    session.Form->show();
    QVERIFY(QTest::qWaitForWindowExposed(session.Form.get()));
    const QStringList all = session.EnabledCommandControls();
    const QString caption = session.Pages()->tabText(0);
    cImage image = PageImage(10);
    session.Form->AddResultPage(image, QStringLiteral("page"));
    session.Pages()->setTabText(0, QStringLiteral("stale"));
    // Both clicks are queued before Reset runs and are only delivered by the processEvents after
    // it.
    for (const char* button : {"btnCompress", "ClosePageBtn"})
        QueueClick(session.Find(button));
    session.Find<QAction>("Reset1")->trigger();
    QCoreApplication::processEvents();
    QVERIFY2(session.Errors.isEmpty(), qPrintable(session.Errors.join('\n')));
    // Reset reran the round trip, restoring the caption, while the queued clicks were dropped:
    // Compress would have added a page, and Close Page would have removed the current page 1,
    // leaving the count at 2 either way wrong.
    QCOMPARE(session.Pages()->tabText(0), caption);
    QCOMPARE(session.Pages()->count(), 2);
    QCOMPARE(session.Pages()->tabText(1), QStringLiteral("page"));
    QCOMPARE(session.EnabledCommandControls(), all);
}

// Alt and a letter opens the menu that letter marks: no control on a page's bar takes it.
void MainWindowTest::pageBarsLeaveTheMenuBarsMnemonicsAlone() {
    Session session;
    // The letter after the first ampersand, uppercased, or a null character when there is none or
    // the ampersand ends the text.
    const auto mnemonic = [](const QString& text) {
        const qsizetype at = text.indexOf(QLatin1Char('&'));
        return at >= 0 && at + 1 < text.size() ? text[at + 1].toUpper() : QChar();
    };
    QString menus;
    for (QAction* menu : session.Form->menuBar()->actions())
        menus += mnemonic(menu->text());
    // The menu bar has four menus, marked F, V, T and H in that order.
    QCOMPARE(menus, QStringLiteral("FVTH"));
    QVERIFY(RunGuarded([&] { session.Find<QPushButton>("btnCompress")->click(); }));
    QVERIFY(RunGuarded([&] { session.Find<QPushButton>("btnWavelet4_4")->click(); }));
    QVERIFY2(session.Errors.isEmpty(), qPrintable(session.Errors.join('\n')));
    QCOMPARE(session.Pages()->count(), 3);
    for (int page = 1; page < session.Pages()->count(); ++page) {
        QWidget* sheet = session.Pages()->widget(page);
        QStringList texts;
        // Only a label with a buddy gives its mnemonic to a control, so labels without one are
        // left out.
        for (const QLabel* label : sheet->findChildren<QLabel*>())
            if (label->buddy()) texts << label->text();
        for (const QAbstractButton* button : sheet->findChildren<QAbstractButton*>())
            texts << button->text();
        for (const QString& text : texts) {
            const QChar letter = mnemonic(text);
            QVERIFY2(letter.isNull() || !menus.contains(letter),
                     qPrintable(session.Pages()->tabText(page) + QStringLiteral(": ") + text));
        }
    }
}

namespace {

TCoderWalkthrough* OpenWalkthrough(Session& session) {
    session.Find<QAction>("CoderWalkthrough1")->trigger();
    // Returns null if the action opened no dialog under that object name, which the callers check.
    return session.Form->findChild<TCoderWalkthrough*>(QStringLiteral("CoderWalkthroughDialog"));
}

} // namespace

void MainWindowTest::coderWalkthroughStepsThroughTheStreamsOwnBits() {
    Session session;
    session.Form->show();
    TCoderWalkthrough* dialog = OpenWalkthrough(session);
    QVERIFY(dialog && dialog->isVisible() && !dialog->isModal());
    // The real codec on the built-in example: colour over 2 levels at first.
    cImage example;
    WalkthroughExample(example);
    CodecParams params;
    params.Levels = 2;
    cWalkthrough expected;
    // The expected walk is computed separately on the same example with the same parameters, and
    // the dialog's stream must match it.
    QVERIFY(expected.Walk(example, params));
    QCOMPARE(dialog->Walk().Stream(), expected.Stream());
    const std::vector<WalkStep>& steps = dialog->Walk().Steps();
    QCOMPARE(steps.size(), expected.Steps().size());

    // The bits listed, a line a visit, are the stream's own after the header: every step's in
    // order, then only the padding of the last word.
    QString listed;
    qsizetype groups = 0;
    for (const QString& line : dialog->Bits->toPlainText().split(u'\n')) {
        // In each line, the bits after the first bar are groups separated by spaces, one group per
        // step; the total of groups must equal the number of steps.
        const QStringList bits = line.section(u'|', 1).split(u' ', Qt::SkipEmptyParts);
        groups += bits.size();
        listed += bits.join(QString());
    }
    QCOMPARE(groups, qsizetype(steps.size()));
    const std::vector<uint32_t>& words = expected.Stream();
    QString stream;
    // The header fills word 0 and the first 68 bits after it. Bits are read MSB first; bit 68, for
    // example, is words[3] shifted right by 27. The last word is left out.
    for (size_t bit = 68; bit < 32 * (words.size() - 1); ++bit)
        stream += (words[1 + bit / 32] >> (31 - bit % 32)) & 1u ? u'1' : u'0';
    QVERIFY(!listed.isEmpty() && stream.startsWith(listed));
    // Whatever follows the listed bits is shorter than one word, so it can only be padding.
    QVERIFY(stream.size() - listed.size() < 32);

    // Step by the keys to a refinement bit 1: its coefficient highlighted, moved by the
    // threshold in the grid.
    const auto refinement = std::find_if(steps.begin(), steps.end(), [](const WalkStep& s) {
        return s.Kind == StepKind::Refinement && s.Bits == "1";
    });
    QVERIFY(refinement != steps.end());
    // Step counts the steps taken, so showing the grid after the refinement needs its index plus
    // one presses of Right.
    const size_t at = size_t(refinement - steps.begin()) + 1;
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    for (size_t i = 0; i < at; ++i)
        QTest::keyClick(dialog, Qt::Key_Right);
    QCOMPARE(dialog->Step(), at);
    const int plane = refinement->Plane;
    const CoefficientAt c = refinement->Coefficients.at(0);
    // The grid is stored row by row with the plane's width, so cell = Y × width + X.
    const size_t cell = size_t(c.Y * dialog->Walk().PlaneWidth(plane) + c.X);
    QCOMPARE(dialog->GridPlane->currentIndex(), plane);
    QVERIFY(dialog->Grid->Highlighted() == refinement->Coefficients);
    QVERIFY(dialog->Grid->Values() == dialog->Walk().Coefficients(at)[size_t(plane)]);
    QCOMPARE(dialog->Grid->Values()[cell], refinement->After);
    QCOMPARE(std::abs(refinement->After - refinement->Before), refinement->Threshold);
    // A point 3 pixels inside the cell's top-left corner must be painted in the highlight colour.
    QCOMPARE(dialog->Grid->grab().toImage().pixelColor(dialog->Grid->CellRect(c.X, c.Y).topLeft() +
                                                       QPoint(3, 3)),
             TCoefficientGrid::kConcerned);
    QVERIFY2(dialog->Explained->text().contains(QStringLiteral("Refinement bit 1")),
             qPrintable(dialog->Explained->text()));

    // Back restores the grid as it was before the bit; Next brings the bit back.
    const std::vector<int16_t> after = dialog->Grid->Values();
    QTest::keyClick(dialog, Qt::Key_Left);
    QCOMPARE(dialog->Step(), at - 1);
    // The plane is set again so that the comparison reads the refinement's plane whatever plane
    // Back displays.
    dialog->GridPlane->setCurrentIndex(plane);
    QVERIFY(dialog->Grid->Values() == dialog->Walk().Coefficients(at - 1)[size_t(plane)]);
    QCOMPARE(dialog->Grid->Values()[cell], refinement->Before);
    dialog->Next->click();
    QVERIFY(dialog->Grid->Values() == after);

    // Last: the whole stream's coefficients; First: none yet.
    dialog->Last->click();
    QCOMPARE(dialog->Step(), steps.size());
    QVERIFY(!dialog->Next->isEnabled() && dialog->Back->isEnabled());
    dialog->First->click();
    QCOMPARE(dialog->Step(), size_t(0));
    // At step 0 every coefficient on the shown plane is zero.
    QVERIFY(std::all_of(dialog->Grid->Values().begin(), dialog->Grid->Values().end(),
                        [](int16_t v) { return v == 0; }));

    // Grey over 3 levels: Y alone.
    dialog->Colour->setChecked(false);
    dialog->Levels->setValue(3);
    // Turning colour off and setting 3 levels must rebuild the walk, leaving one plane to choose
    // from.
    QCOMPARE(dialog->Walk().Params().Color, uint8_t(0));
    QCOMPARE(dialog->Walk().Params().Levels, 3);
    QCOMPARE(dialog->GridPlane->count(), 1);
    QVERIFY2(session.Errors.isEmpty(), qPrintable(session.Errors.join(u'\n')));
}

void MainWindowTest::coderWalkthroughCodesABlockPickedOnThePicture() {
    Session session;
    TCoderWalkthrough* dialog = OpenWalkthrough(session);
    QVERIFY(dialog);
    auto* original = session.Find<TImage>("Image1");
    // At scale 2, widget coordinates are twice picture coordinates, so the click at (201, 101)
    // falls on pixel (100, 50).
    original->SetScale(2.0);
    dialog->Source->setCurrentIndex(2);
    dialog->Pick->click();
    QVERIFY(dialog->Pick->isChecked());
    QCOMPARE(original->cursor().shape(), Qt::CrossCursor);
    // The next click picks the block's top-left pixel.
    QTest::mouseClick(original, Qt::LeftButton, {}, QPoint(2 * 100 + 1, 2 * 50 + 1));
    QVERIFY(!dialog->Pick->isChecked());
    // The viewer's own cursors show again.
    QVERIFY(!original->testAttribute(Qt::WA_SetCursor));
    QCOMPARE(dialog->BlockX->value(), 100);
    QCOMPARE(dialog->BlockY->value(), 50);
    QCOMPARE(original->Labels().size(), 1);
    // The pick frames one 16-by-16 block on the picture, placed at the picked pixel.
    QCOMPARE(original->Labels()[0].Area, QRectF(100, 50, 16, 16));
    cImage block;
    ReadPictureRGB(block, original->Picture().copy(100, 50, 16, 16));
    CodecParams params;
    params.Levels = 2;
    cWalkthrough expected;
    QVERIFY(expected.Walk(block, params));
    QCOMPARE(dialog->Walk().Width(), 16);
    QCOMPARE(dialog->Walk().Stream(), expected.Stream());
    // The spin boxes move the block too.
    dialog->BlockX->setValue(200);
    ReadPictureRGB(block, original->Picture().copy(200, 50, 16, 16));
    QVERIFY(expected.Walk(block, params));
    QCOMPARE(dialog->Walk().Stream(), expected.Stream());
    // Closed, the dialog leaves the picture unframed.
    dialog->close();
    QVERIFY(original->Labels().isEmpty());
    QVERIFY2(session.Errors.isEmpty(), qPrintable(session.Errors.join(u'\n')));
}

// A test's two runs at once: once the later has gone, what the earlier remembers is its own,
// kept in its own folder, and neither folder is left behind.
void MainWindowTest::runsAtOnceRememberEachInItsOwnFolderAndLeaveNone() {
    const QString grey = kData + "grey16x16_24bit.bmp";
    const QString colour = kData + "rgb9x7_24bit.bmp";
    QString earlierFolder, laterFolder;
    {
        Session earlier;
        // An empty relative path gives the session's own folder, kept so its removal can be
        // checked later.
        earlierFolder = earlier.Path(QString());
        {
            Session later;
            laterFolder = later.Path(QString());
            QVERIFY(RunGuarded([&] { later.Form->OpenPictureFile(colour); }));
            QVERIFY2(later.Errors.isEmpty(), qPrintable(later.Errors.join(u'\n')));
        }
        QVERIFY(RunGuarded([&] { earlier.Form->OpenPictureFile(grey); }));
        QVERIFY2(earlier.Errors.isEmpty(), qPrintable(earlier.Errors.join(u'\n')));
        // Only the grey picture, opened by the earlier session, may appear: the later session's
        // colour picture must have been remembered in its own folder.
        QCOMPARE(TForm1::RecentPictures(),
                 std::vector<std::string>{
                     QFile::encodeName(QFileInfo(grey).absoluteFilePath()).toStdString()});
        QVERIFY(QFile::exists(earlier.Path(QStringLiteral("wavelet/wavelet.conf"))));
        // The later session's folder is gone as soon as that session ends, while the earlier one
        // still runs.
        QVERIFY(!QFileInfo::exists(laterFolder));
    }
    QVERIFY(!QFileInfo::exists(earlierFolder));
    QVERIFY(!QFileInfo::exists(laterFolder));
}

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
