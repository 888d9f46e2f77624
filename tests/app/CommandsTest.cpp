// The Compress and Transform commands driven through the main window.
#include "shell/Commands.h"
#include "Session.h"
#include "app/CodecSettingsDialog.h"
#include "app/PictureControl.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>

namespace {

// A file that is missing or cannot be opened reads as an empty array, so a later size or content
// check fails instead of the test stopping here.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reads the word at that index, least significant byte first. The caller must make sure the array
// holds at least index + 1 words.
quint32 Word(const QByteArray& bytes, int index) {
    return qFromLittleEndian<quint32>(bytes.constData() + 4 * index);
}

QString Text(const Session& session, const char* name) {
    return session.Find<QLineEdit>(name)->text();
}

void SetText(const Session& session, const char* name, const QString& text) {
    session.Find<QLineEdit>(name)->setText(text);
}

void Compress(Session& session) {
    // The click runs inside RunGuarded, and its result is verified, so a click reported as failed
    // marks the test failed.
    QVERIFY(RunGuarded([&] { session.Find<QPushButton>("btnCompress")->click(); }));
}

// Show the window, as the user sees it, with btnCompress holding the focus.
void ShowWindow(Session& session) {
    // The window is shown and exposed so that focus works as it does for a user. Later checks on
    // where focus returns depend on this.
    session.Form->show();
    QVERIFY(QTest::qWaitForWindowExposed(session.Form.get()));
    session.Find("btnCompress")->setFocus();
}

// While a command runs: the clicks a user makes on the commands, on Close Page and on the
// first page's tab, and a look at which controls take input meanwhile.
struct ClicksDuringACommand {
    // The four button clicks (btnWavelet4_4 twice) and the tab click are only queued here, so they
    // reach the window after the command has started. The zero-delay timer is queued the same way,
    // and Looked records that it fired.
    explicit ClicksDuringACommand(Session& session) {
        for (const char* button : {"btnCompress", "btnWavelet4_4", "btnWavelet4_4", "ClosePageBtn"})
            QueueClick(session.Find(button));
        QueueTabClick(session.Pages(), 0);
        QTimer::singleShot(0, [&] {
            Looked = true;
            // Lists the command controls enabled at the moment the timer fires. The tests expect
            // this list to be empty.
            EnabledMeanwhile = session.EnabledCommandControls();
        });
    }
    bool Looked = false;
    QStringList EnabledMeanwhile;
};

// A compressed page's caption shows RMSE and PSNR, each with at least one integer digit and
// exactly two decimals.
const QRegularExpression kCompressedCaption(
    QStringLiteral("^\\[Compressed\\]: RMSE = \\d+\\.\\d\\d, PSNR = \\d+\\.\\d\\d$"));

} // namespace

class CommandsTest : public QObject {
    Q_OBJECT
  private slots:
    void compressByBitsPerPixel();
    void compressWithoutColourHalvesTheRatios();
    void compressByFileLength();
    void compressRefusesBadTargetsBeforeAnythingChanges();
    void compressReportsAStreamFileThatCannotBeWritten();
    void transformWithEachButton();
    void transformStepsText();
    void transformReportsADumpThatCannotBeWritten();
    void transformFromAControlWithoutATagProducesNothing();
    void queuedClicksActWhenNoCommandRuns();
    void clicksQueuedDuringCompressAreDropped();
    void clicksQueuedDuringATransformAreDropped();
    void controlsComeBackAfterAFailedCommand();
    void codecSettingsChooseTheStreamsSettings();
};

void CommandsTest::compressByBitsPerPixel() {
    Session session;
    Compress(session);
    QVERIFY2(session.Errors.isEmpty(), qPrintable(session.Errors.join('\n')));
    QCOMPARE(session.Find<QLabel>("BppLenLabel")->text(), QStringLiteral("3276 bytes"));
    QCOMPARE(Text(session, "Edit1"), QStringLiteral("160"));
    // The ratio appears as FormatGeneral writes it, with 15 significant digits.
    QCOMPARE(Text(session, "Edit4"), QStringLiteral("106.666666666667"));
    bool number = false;
    Text(session, "Edit2").toLongLong(&number);
    QVERIFY(number);
    Text(session, "Edit3").toLongLong(&number);
    QVERIFY(number);
    QCOMPARE(session.Pages()->count(), 2);
    QCOMPARE(session.Pages()->currentIndex(), 1);
    QVERIFY(kCompressedCaption.match(session.Pages()->tabText(1)).hasMatch());
    // The decoded page keeps the 512 x 512 size of the picture it came from.
    QCOMPARE(session.Form->PagePicture(1)->Picture().size(), QSize(512, 512));
    // No override cursor is left once the command returns.
    QCOMPARE(QApplication::overrideCursor(), nullptr);

    // The budget of 819 words fills: the file holds them all, word 0 first, then the header.
    const QByteArray stream = ReadFile(session.Path(QStringLiteral("Slika.bin")));
    // 0.1 bits per pixel on 512 x 512 pixels is 26214.4 bits, or 3276 whole bytes, which is 819
    // words of 4 bytes.
    QCOMPARE(stream.size(), 819 * 4);
    QCOMPARE(Word(stream, 0), 819u);
    QCOMPARE(stream.mid(4, 8).toHex(' '), QByteArray("00 02 33 03 10 85 00 02"));

    // The point works as the decimal point too.
    SetText(session, "txtBpp", QStringLiteral("0.1"));
    Compress(session);
    QVERIFY(session.Errors.isEmpty());
    // The new page's caption equals the one from the default target, which shows that "0.1" reads
    // as the same number.
    QCOMPARE(session.Pages()->tabText(2), session.Pages()->tabText(1));
}

void CommandsTest::compressWithoutColourHalvesTheRatios() {
    Session session;
    session.Find<QCheckBox>("chkColor")->setChecked(false);
    Compress(session);
    QVERIFY(session.Errors.isEmpty());
    // Both ratios are half of what the colour run gives: 80 against 160, and 53.3333333333333
    // against 106.666666666667.
    QCOMPARE(Text(session, "Edit1"), QStringLiteral("80"));
    QCOMPARE(Text(session, "Edit4"), QStringLiteral("53.3333333333333"));
    // Only luma is coded, so the decoded chroma is 0 and the picture comes back grey.
    const QImage decoded = session.Form->PagePicture(1)->Picture();
    for (QPoint p : {QPoint(0, 0), QPoint(200, 300), QPoint(511, 511)}) {
        const QRgb c = decoded.pixel(p);
        QVERIFY(qAbs(qRed(c) - qGreen(c)) <= 1 && qAbs(qGreen(c) - qBlue(c)) <= 1);
    }
}

void CommandsTest::compressByFileLength() {
    Session session;
    session.Find<QRadioButton>("rbrLen")->click();
    Compress(session);
    QVERIFY(session.Errors.isEmpty());
    // 2000 bytes x 8 / (512 x 512) pixels = 0.06104 bits per pixel, shown with four decimals.
    QCOMPARE(session.Find<QLabel>("LenBppLabel")->text(), QStringLiteral("0.0610 bpp"));
    QCOMPARE(Text(session, "Edit1"), QStringLiteral("262"));
    // The file fills the 2000-byte target exactly, which is 500 words.
    QCOMPARE(ReadFile(session.Path(QStringLiteral("Slika.bin"))).size(), 2000);

    // A target beyond what all passes need leaves the stream unfilled: word 0 counts the
    // words after it, and the ratios fall to 0 once the target exceeds 2 bytes per pixel.
    SetText(session, "txtLen", QStringLiteral("600000"));
    Compress(session);
    QVERIFY(session.Errors.isEmpty());
    QCOMPARE(Text(session, "Edit1"), QStringLiteral("0"));
    const QByteArray stream = ReadFile(session.Path(QStringLiteral("Slika.bin")));
    QVERIFY(stream.size() < 600000);
    // Word 0 counts the words after it, so the file length is that count times 4 plus 4 bytes for
    // word 0 itself.
    QCOMPARE(qint64(Word(stream, 0)) * 4 + 4, qint64(stream.size()));
}

void CommandsTest::compressRefusesBadTargetsBeforeAnythingChanges() {
    struct Case {
        bool byBytes;
        const char* bpp;
        const char* bytes;
        const char* says;
    };
    // Byte targets of 12 or less, zero or negative are refused with a message naming 13 bytes.
    // "0,0001" gives only 26.2 bits on 512 x 512 pixels, and its message names 0.00048828125 bpp,
    // which is 16 bytes x 8 / 262144 pixels. Cases such as "abc" with a byte target put bad text
    // in the field that is not used, so only the field in use is judged.
    const Case cases[] = {
        {false, "abc", "2000", "bits per pixel"},
        {false, "", "2000", "bits per pixel"},
        {false, "0,1", "x", "file length"},
        {true, "abc", "1.5", "file length"},
        {true, "0,1", "0", "13 bytes"},
        {true, "0,1", "-5", "13 bytes"},
        {true, "0,1", "12", "13 bytes"},
        {false, "0,0001", "2000", "0.00048828125 bpp"},
        {false, "-1", "2000", "must be positive, not -1"},
        {false, "0", "2000", "must be positive, not 0"},
        {false, "1e39", "2000", "bits per pixel"},
    };
    for (const Case& c : cases) {
        // A fresh session for each case keeps one refusal from leaving pages, labels or files
        // behind for the next case.
        Session session;
        if (c.byBytes) session.Find<QRadioButton>("rbrLen")->click();
        SetText(session, "txtBpp", QString::fromLatin1(c.bpp));
        SetText(session, "txtLen", QString::fromLatin1(c.bytes));
        Compress(session);
        QCOMPARE(session.Errors.size(), 1);
        QVERIFY2(session.Errors[0].contains(QString::fromLatin1(c.says)),
                 qPrintable(session.Errors[0]));
        // The checks after the message show that a refused target produces nothing: no new page,
        // no ratios, no length label, no stream file and no busy cursor.
        QCOMPARE(session.Pages()->count(), 1);
        QVERIFY(Text(session, "Edit1").isEmpty());
        QVERIFY(Text(session, "Edit2").isEmpty());
        QVERIFY(session.Find<QLabel>("BppLenLabel")->text().isEmpty());
        QVERIFY(!QFile::exists(session.Path(QStringLiteral("Slika.bin"))));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }
    // The smallest byte target that holds the header works.
    Session session;
    session.Find<QRadioButton>("rbrLen")->click();
    SetText(session, "txtLen", QStringLiteral("13"));
    Compress(session);
    QVERIFY2(session.Errors.isEmpty(), qPrintable(session.Errors.join('\n')));
    // A target of 13 bytes gives a file of 16 bytes, which is four whole words.
    QCOMPARE(ReadFile(session.Path(QStringLiteral("Slika.bin"))).size(), 16);
}

void CommandsTest::compressReportsAStreamFileThatCannotBeWritten() {
    Session session;
    // A folder with the stream file's name makes the stream write fail, while the decoded page is
    // still added before the error is shown.
    QVERIFY(QDir(session.Path(QString())).mkdir(QStringLiteral("Slika.bin")));
    Compress(session);
    QCOMPARE(session.Errors.size(), 1);
    QVERIFY2(session.Errors[0].contains(QStringLiteral("Slika.bin")),
             qPrintable(session.Errors[0]));
    QCOMPARE(session.Pages()->count(), 2);
    QVERIFY(kCompressedCaption.match(session.Pages()->tabText(1)).hasMatch());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void CommandsTest::transformWithEachButton() {
    const struct {
        const char* button;
        const char* caption;
    } buttons[] = {{"btnWavelet4_4", "[WT, Wavelet 4/4]: Steps = 1"},
                   {"btnDaubechies4", "[WT, Daubechies 4]: Steps = 1"},
                   {"btnDaubechies9_7", "[WT, Daubechies 9/7]: Steps = 1"}};
    Session session;
    // Edit3 is set once and must read 7 after each of the three transforms, so none of them writes
    // to it.
    SetText(session, "Edit3", QStringLiteral("7"));
    int page = 0;
    for (const auto& b : buttons) {
        // Removing the dump before each click makes the checks read the file that this button
        // wrote.
        QFile::remove(session.Path(QStringLiteral("PelkWT.txt")));
        QVERIFY(RunGuarded([&] { session.Find<QPushButton>(b.button)->click(); }));
        QVERIFY2(session.Errors.isEmpty(), qPrintable(session.Errors.join('\n')));
        ++page;
        QCOMPARE(session.Pages()->count(), page + 1);
        QCOMPARE(session.Pages()->tabText(page), QString::fromLatin1(b.caption));
        QCOMPARE(session.Form->PagePicture(page)->Picture().size(), QSize(512, 512));
        const QByteArray dump = ReadFile(session.Path(QStringLiteral("PelkWT.txt")));
        // Each plane's section, [Y], [U] and [V], opens after four blank lines.
        QVERIFY(dump.startsWith("\n\n\n\n[Y]\n\n     #"));
        QVERIFY(dump.contains("\n\n\n\n[U]\n") && dump.contains("\n\n\n\n[V]\n"));
        bool number = false;
        Text(session, "Edit2").toLongLong(&number);
        QVERIFY(number);
        QCOMPARE(Text(session, "Edit3"), QStringLiteral("7"));
    }
}

void CommandsTest::transformStepsText() {
    const struct {
        const char* text;
        const char* shown; // nullptr: refused
    } cases[] = {{"abc", "3"}, {"", "3"},    {" 2", "2"},     {"0", "0"},
                 {"-4", "-4"}, {"16", "16"}, {"17", nullptr}, {"1000000", nullptr}};
    for (const auto& c : cases) {
        Session session;
        SetText(session, "txtSteps", QString::fromLatin1(c.text));
        QVERIFY(RunGuarded([&] { session.Find<QPushButton>("btnDaubechies9_7")->click(); }));
        if (!c.shown) {
            QCOMPARE(session.Errors.size(), 1);
            QVERIFY(session.Errors[0].contains(QStringLiteral("16")));
            QCOMPARE(session.Pages()->count(), 1);
            QVERIFY(!QFile::exists(session.Path(QStringLiteral("PelkWT.txt"))));
            continue;
        }
        QVERIFY2(session.Errors.isEmpty(), qPrintable(session.Errors.join('\n')));
        QCOMPARE(session.Pages()->tabText(1),
                 QStringLiteral("[WT, Daubechies 9/7]: Steps = %1").arg(QLatin1String(c.shown)));
    }
}

void CommandsTest::transformReportsADumpThatCannotBeWritten() {
    Session session;
    QVERIFY(QDir(session.Path(QString())).mkdir(QStringLiteral("PelkWT.txt")));
    QVERIFY(RunGuarded([&] { session.Find<QPushButton>("btnWavelet4_4")->click(); }));
    QCOMPARE(session.Errors.size(), 1);
    QVERIFY2(session.Errors[0].contains(QStringLiteral("PelkWT.txt")),
             qPrintable(session.Errors[0]));
    QCOMPARE(session.Pages()->count(), 2);
}

void CommandsTest::transformFromAControlWithoutATagProducesNothing() {
    Session session;
    QPushButton other(QStringLiteral("Other"));
    // The extra button is connected to TransformClick but is none of the transform buttons. The
    // test expects the fixed error text, no page, and Edit2 still holding the 5 set before the
    // click.
    QObject::connect(&other, &QPushButton::clicked, session.Form.get(), &TForm1::TransformClick);
    SetText(session, "Edit2", QStringLiteral("5"));
    QVERIFY(RunGuarded([&] { other.click(); }));
    QCOMPARE(session.Errors, QStringList{QStringLiteral("Error: TransformClick()")});
    QCOMPARE(session.Pages()->count(), 1);
    QCOMPARE(Text(session, "Edit2"), QStringLiteral("5"));
    QVERIFY(!QFile::exists(session.Path(QStringLiteral("PelkWT.txt"))));
}

void CommandsTest::queuedClicksActWhenNoCommandRuns() {
    Session session;
    ShowWindow(session);
    for (int i = 1; i <= 2; ++i) {
        cImage image = PageImage(int16_t(i * 50));
        // Each call adds a page after the first, so the window then has three pages.
        session.Form->AddResultPage(image, QStringLiteral("page %1").arg(i));
    }
    QueueTabClick(session.Pages(), 1);
    QueueClick(session.Find("ClosePageBtn"));
    QCoreApplication::processEvents();
    QCOMPARE(session.Pages()->count(), 2);
    QCOMPARE(session.Pages()->tabText(1), QStringLiteral("page 2"));
    // Clicking tab 1 and then Close Page removes "page 1". "page 2" moves to index 1, and the
    // first page becomes current, which shows that queued clicks act when no command runs.
    QCOMPARE(session.Pages()->currentIndex(), 0);
}

void CommandsTest::clicksQueuedDuringCompressAreDropped() {
    Session session;
    ShowWindow(session);
    // The enabled command controls are recorded before the command, so the test can check that
    // exactly the same set returns afterwards.
    const QStringList all = session.EnabledCommandControls();
    ClicksDuringACommand clicks(session);
    Compress(session);
    // What the window system still holds gets its turn now.
    QCoreApplication::processEvents();
    QVERIFY2(session.Errors.isEmpty(), qPrintable(session.Errors.join('\n')));
    QCOMPARE(session.Pages()->count(), 2);
    QCOMPARE(session.Pages()->currentIndex(), 1);
    QVERIFY(kCompressedCaption.match(session.Pages()->tabText(1)).hasMatch());
    QVERIFY(clicks.Looked);
    QCOMPARE(clicks.EnabledMeanwhile, QStringList());
    QCOMPARE(session.EnabledCommandControls(), all);
    // txtLen stays disabled after the command because the target is still in bits per pixel.
    QVERIFY(!session.Find("txtLen")->isEnabled());
    // Focus returns to btnCompress, the control that held it when the command began.
    QCOMPARE(session.Form->focusWidget(), session.Find("btnCompress"));
}

void CommandsTest::clicksQueuedDuringATransformAreDropped() {
    Session session;
    ShowWindow(session);
    // Choosing the byte target enables txtLen and disables txtBpp before the command, so the
    // checks below show that this state, not another one, comes back.
    session.Find<QRadioButton>("rbrLen")->click();
    const QStringList all = session.EnabledCommandControls();
    ClicksDuringACommand clicks(session);
    // The clicked button takes focus first so that the test can see focus return to it.
    session.Find("btnDaubechies4")->setFocus();
    QVERIFY(RunGuarded([&] { session.Find<QPushButton>("btnDaubechies4")->click(); }));
    QCoreApplication::processEvents();
    QVERIFY2(session.Errors.isEmpty(), qPrintable(session.Errors.join('\n')));
    QCOMPARE(session.Pages()->count(), 2);
    QCOMPARE(session.Pages()->currentIndex(), 1);
    QCOMPARE(session.Pages()->tabText(1), QStringLiteral("[WT, Daubechies 4]: Steps = 1"));
    QVERIFY(clicks.Looked);
    QCOMPARE(clicks.EnabledMeanwhile, QStringList());
    QCOMPARE(session.EnabledCommandControls(), all);
    QVERIFY(!session.Find("txtBpp")->isEnabled());
    QVERIFY(session.Find("txtLen")->isEnabled());
    QCOMPARE(session.Form->focusWidget(), session.Find("btnDaubechies4"));
}

void CommandsTest::controlsComeBackAfterAFailedCommand() {
    Session session;
    const QStringList all = session.EnabledCommandControls();
    // Compress fails after its page is added, the transform before anything is produced.
    QVERIFY(QDir(session.Path(QString())).mkdir(QStringLiteral("Slika.bin")));
    Compress(session);
    QPushButton other(QStringLiteral("Other"));
    QObject::connect(&other, &QPushButton::clicked, session.Form.get(), &TForm1::TransformClick);
    QVERIFY(RunGuarded([&] { other.click(); }));
    // Both failures are reported, one message each and in order, and every control comes back
    // enabled.
    QCOMPARE(session.Errors.size(), 2);
    QVERIFY2(session.Errors[0].contains(QStringLiteral("Slika.bin")),
             qPrintable(session.Errors[0]));
    QCOMPARE(session.Errors[1], QStringLiteral("Error: TransformClick()"));
    QCOMPARE(session.EnabledCommandControls(), all);
    QVERIFY(!session.Find("txtLen")->isEnabled());
}

// QTEST_MAIN defines main for the class. The slot defined after it is still one of the slots the
// class declares, so it runs with the others.
QTEST_MAIN(CommandsTest)
// Tools > Codec Settings... sets what Compress codes with, says what layout it gives, refuses a
// layout the picture cannot take and resets to the Compress command's; the settings start as
// the Compress command's in every run.
void CommandsTest::codecSettingsChooseTheStreamsSettings() {
    Session session;
    // The form's settings start equal to a default-constructed CodecSettings.
    QCOMPARE(session.Form->Settings, CodecSettings());
    // The top band is the prescribed one: the sweep is in the Tools menu, Ctrl+R.
    QCOMPARE(session.Form->findChild<QPushButton*>(QStringLiteral("btnRateDistortion")), nullptr);
    QCOMPARE(session.Find<QAction>("RateDistortion1")->shortcut(),
             QKeySequence(QStringLiteral("Ctrl+R")));

    session.Find<QAction>("CodecSettings1")->trigger();
    auto* dialog = session.Form->CodecSettingsDialog1;
    QVERIFY(dialog->isVisible());
    QVERIFY2(dialog->Layout->text().contains(QStringLiteral("16 bands a plane")),
             qPrintable(dialog->Layout->text()));
    QPushButton* ok = dialog->Buttons->button(QDialogButtonBox::Ok);
    // 512 x 512 in blocks of 64 x 64, the last column and row taking the rest.
    dialog->Partition->setValue(8);
    QVERIFY2(dialog->Layout->text().contains(QStringLiteral("A grid of 7 x 7 blocks")),
             qPrintable(dialog->Layout->text()));
    dialog->Partition->setValue(-6);
    // A partition of -6 is refused by the dialog, which disables OK. Reset brings back the default
    // settings and enables OK again.
    QVERIFY(!ok->isEnabled());
    dialog->Buttons->button(QDialogButtonBox::Reset)->click();
    QCOMPARE(dialog->Settings(), CodecSettings());
    QVERIFY(ok->isEnabled());
    dialog->Levels->setValue(3);
    dialog->ChromaShift->setValue(1);
    ok->click();
    QVERIFY(!dialog->isVisible());
    // The fields are given in the order Levels, ChromaShift, Partition, the same order the decoded
    // stream's Params are checked in below.
    QCOMPARE(session.Form->Settings, (CodecSettings{3, 1, 0}));

    Compress(session);
    // Decoding the written file shows that the chosen settings reached the stream itself, not only
    // the form.
    const DecodedStream stream =
        DecodeStreamFile(session.Path(QStringLiteral("Slika.bin")).toStdString());
    QCOMPARE(stream.Params.Levels, 3);
    QCOMPARE(stream.Params.ChromaShift, 1);
    QCOMPARE(stream.Params.Partition, 0);
    QVERIFY(session.Pages()->tabToolTip(1).contains(
        QStringLiteral("colour; Levels 3, ChromaShift 1, Partition 0")));
    const QString bar = session.Pages()
                            ->widget(1)
                            ->findChild<QLabel*>(QStringLiteral("ProgressiveDetails"))
                            ->text();
    // The page's details label repeats the settings on its own line before the PSNR.
    QVERIFY2(bar.contains(QStringLiteral("\nLevels 3, ChromaShift 1, Partition 0; PSNR: ")),
             qPrintable(bar));
}

#include "CommandsTest.moc"
