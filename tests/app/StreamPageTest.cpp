// What the desktop program adds beside its designed commands: File > Open Stream..., the
// dialogs' remembered folders, Help > About Wavelet and --version.
#include "Session.h"
#include "app/AboutBox.h"
#include "app/OpenPictureDialog.h"
#include "app/PageViews.h"
#include "app/PassesPage.h"
#include "app/PictureControl.h"
#include "app/ProgressiveSlider.h"
#include "app/StreamMapView.h"
#include "shell/Commands.h"
#include "shell/Picture.h"
#include "shell/Version.h"
#include "tests/StreamWords.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QTableView>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

// The 9 x 7 stream in the test data. The truncation test below shows that it holds 25 words, so
// cutting it to 29 bytes leaves 7 whole words and one stray byte.
const QString kStream = kData + QStringLiteral("rgb9x7_24bit.bin");

// Returns an empty array when the file cannot be opened, so a missing file only shows up later, as
// a comparison that fails.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QFile's WriteOnly mode truncates an existing file. An empty `bytes` therefore leaves an empty
// file, which the empty.bin case depends on.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Open Stream... with the stream file `path` picked in its dialog.
void OpenStreamFile(Session& session, const QString& path) {
    // The answer has to be queued before OpenStreamClick runs, because the timer fires inside the
    // dialog's modal event loop. `path` is copied into the lambda, while `session` is borrowed; it
    // stays valid because the dialog closes before this helper returns.
    WhenDialogShows([&session, path] {
        session.Form->OpenStreamDialog1->selectFile(path);
        // Picking the file and then accepting through the slot does what the user does by pressing
        // Open.
        QMetaObject::invokeMethod(session.Form->OpenStreamDialog1, "accept");
    });
    QVERIFY(RunGuarded([&] { session.Form->OpenStreamClick(); }));
}

// The error wavelet-cli decompress reports for the file, from the step it shares with the window.
QString DecodeError(const QString& path) {
    // This runs the same decode step the window uses. It returns the runtime_error text, or an
    // empty string when the file decodes without throwing. QFile::encodeName gives the name in the
    // local file-system encoding.
    try {
        DecodeStreamFile(QFile::encodeName(path).toStdString());
    } catch (const std::runtime_error& error) {
        return QString::fromStdString(error.what());
    }
    return {};
}

} // namespace

// QTEST_MAIN runs each private slot as a test, in the order the slots are declared. Every test
// builds its own Session.
class StreamPageTest : public QObject {
    Q_OBJECT
  private slots:
    void streamOfTheWorkingPictureIsMeasuredLikeCompress();
    void streamOfAnotherSizeIsShownUnmeasured();
    void truncatedStreamGivesItsPageAndSaysSo();
    void streamPagesHaveTheSliderTheStreamMapAndThePasses();
    void hostileStreamsAreRefusedWithoutAPage();
    void cancellingOpenStreamChangesNothing();
    void dialogsStartInTheFoldersTheWindowIsDesignedWith();
    void dialogsStartInTheFoldersLastUsed();
    void aboutBoxNamesTheVersions();
    void versionOptionPrintsTheVersion();
};

// Compress writes "Slika.bin"; opened again it gives the same picture and the same caption.
void StreamPageTest::streamOfTheWorkingPictureIsMeasuredLikeCompress() {
    // The default picture is 512 x 512. Compressing it to a length of 5000 writes "Slika.bin" into
    // the session's folder and adds a second page.
    Session session;
    session.Find<QRadioButton>("rbrLen")->click();
    session.Find<QLineEdit>("txtLen")->setText(QStringLiteral("5000"));
    QVERIFY(RunGuarded([&] { session.Form->CompressClick(); }));
    QVERIFY2(session.Errors.isEmpty(), qPrintable(session.Errors.join('\n')));
    QCOMPARE(session.Pages()->count(), 2);

    // Opening the file just written appends a third page and makes it the current one, at index 2.
    OpenStreamFile(session, session.Path(QStringLiteral("Slika.bin")));
    QVERIFY2(session.Errors.isEmpty(), qPrintable(session.Errors.join('\n')));
    QCOMPARE(session.Pages()->count(), 3);
    QCOMPARE(session.Pages()->currentIndex(), 2);
    QCOMPARE(session.Pages()->tabText(2), session.Pages()->tabText(1));
    QVERIFY(session.Pages()->tabText(2).startsWith(QStringLiteral("[Compressed]: RMSE = ")));
    QCOMPARE(session.Form->PagePicture(2)->Picture(), session.Form->PagePicture(1)->Picture());
    // Its differences from the working picture can be shown, as the Compress page's can.
    QVERIFY(session.Pages()->widget(2)->findChild<TDifferenceBar*>());
    // The file, its header's fields, then the measures the bar shows.
    const QStringList tip = session.Pages()->tabToolTip(2).split(u'\n');
    QCOMPARE(tip.mid(0, 7).join(u'\n'),
             QStringLiteral("Stream file: %1\nPicture: 512 x 512\nColor: 1 (Y, U and V)\n"
                            "ChromaShift: 0\nLevels: 5\nSigLimit: 1\nPartition: 0")
                 .arg(QDir::toNativeSeparators(session.Path(QStringLiteral("Slika.bin")))));
    // The command line keeps the path as given. It names the output after the file, so Slika.bin
    // becomes Slika.bmp.
    QCOMPARE(tip.size(), 10);
    // Last, the command line that decodes the file again.
    QCOMPARE(tip[9], QStringLiteral("Command line: wavelet-cli decompress %1 -o Slika.bmp")
                         .arg(session.Path(QStringLiteral("Slika.bin"))));
    QVERIFY2(tip[7].startsWith(QStringLiteral("PSNR: YUV ")) &&
                 tip[8].startsWith(QStringLiteral("SSIM: RGB 0.")),
             qPrintable(tip.join(u'\n')));
    const auto* measure = session.Pages()->widget(2)->findChild<QLabel*>("MeasureLabel");
    QVERIFY(measure);
    QCOMPARE(measure->text(), tip[7] + QStringLiteral("; ") + tip[8]);
}

// A 9 x 7 stream does not match the 512 x 512 working picture. Its page therefore gets no
// difference bar and no measures, and its caption is just the file name.
void StreamPageTest::streamOfAnotherSizeIsShownUnmeasured() {
    Session session;
    OpenStreamFile(session, kStream);
    QVERIFY2(session.Errors.isEmpty(), qPrintable(session.Errors.join('\n')));
    QCOMPARE(session.Pages()->count(), 2);
    QCOMPARE(session.Pages()->tabText(1), QStringLiteral("[Compressed]: rgb9x7_24bit.bin"));
    QVERIFY(session.Pages()->tabToolTip(1).contains(QStringLiteral("\nPicture: 9 x 7\n")));
    QVERIFY(!session.Pages()->widget(1)->findChild<TDifferenceBar*>());
    DecodedStream expected = DecodeStreamFile(kStream.toStdString());
    // What the page shows must be exactly what DecodeStreamFile gives, converted to the window's
    // picture type.
    QCOMPARE(session.Form->PagePicture(1)->Picture(), PictureFromImage(expected.Picture));

    // With the stream's picture as the working picture, the page is measured against it: the
    // figures wavelet-cli compress printed when it wrote the file.
    Session same(kData + QStringLiteral("rgb9x7_24bit.bmp"));
    // `same` is created while `session` still exists, so settings are remembered in the folder of
    // `same`, the newest session, until it goes.
    OpenStreamFile(same, kStream);
    QCOMPARE(same.Pages()->tabText(1), QStringLiteral("[Compressed]: RMSE = 8.75, PSNR = 29.29"));
}

void StreamPageTest::truncatedStreamGivesItsPageAndSaysSo() {
    // A 9 x 7 working picture lets the truncated stream still be measured.
    Session session(kData + QStringLiteral("rgb9x7_24bit.bmp"));
    const QString cut = session.Path(QStringLiteral("cut.bin"));
    // Seven whole words of 25, and a stray byte.
    WriteFile(cut, ReadFile(kStream).left(29));
    // The decoder's own note about truncation. The window must show exactly this text as its only
    // error, and still add the page.
    const QString note = QString::fromStdString(DecodeStreamFile(cut.toStdString()).Truncated);
    QVERIFY(note.contains(QStringLiteral("is truncated: it holds 7 of its 25 words")));

    OpenStreamFile(session, cut);
    QCOMPARE(session.Errors, QStringList{note});
    QCOMPARE(session.Pages()->count(), 2);
    QVERIFY(session.Pages()->tabText(1).startsWith(QStringLiteral("[Compressed]: RMSE = ")));
    // In the tooltip the note comes just before the command line, whose output is named cut.bmp
    // after the file.
    QVERIFY(session.Pages()->tabToolTip(1).endsWith(u'\n' + note +
                                                    QStringLiteral("\nCommand line: wavelet-cli "
                                                                   "decompress ") +
                                                    cut + QStringLiteral(" -o cut.bmp")));
}

// A stream page decodes any prefix of the file's words as a compressed page does: measured, and
// with a sweep to ask for, when the working picture has its size; else as it is, under the
// caption it opened with.
void StreamPageTest::streamPagesHaveTheSliderTheStreamMapAndThePasses() {
    const QString picture9x7 = kData + QStringLiteral("rgb9x7_24bit.bmp");
    // The cases are: the default picture with the whole file, which is unmeasured; the 9 x 7
    // picture with the whole file; and the 9 x 7 picture with the file cut to 29 bytes.
    const struct {
        QString picture;
        int bytes; // of the stream file, cut to that many; all of it when -1
        bool measured;
    } cases[] = {{kDefaultPicture, -1, false}, {picture9x7, -1, true}, {picture9x7, 29, true}};
    for (const auto& c : cases) {
        Session session(c.picture);
        const QString path = session.Path(QStringLiteral("s.bin"));
        const QByteArray whole = ReadFile(kStream);
        WriteFile(path, c.bytes < 0 ? whole : whole.left(c.bytes));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Dividing by 4 drops the stray byte, so 29 bytes give 7 words (28 bytes). The words are
        // copied in native byte order so they can be compared with the slider's own copy.
        std::vector<uint32_t> stream(size_t(bytes.size()) / 4);
        std::memcpy(stream.data(), bytes.data(), stream.size() * 4);
        OpenStreamFile(session, path);
        // A file cut short says so once its page is there.
        QCOMPARE(session.Errors.size(), c.bytes < 0 ? 0 : 1);
        // Clearing the truncation error leaves only later errors for the final check.
        session.Errors.clear();
        QCOMPARE(session.Pages()->count(), 2);
        // Saved for later: a measured prefix must change the caption, and an unmeasured one must
        // keep it.
        const QString caption = session.Pages()->tabText(1);
        auto* slider = session.Pages()->widget(1)->findChild<TProgressiveSlider*>();
        QVERIFY(slider);
        QCOMPARE(*slider->Stream(), stream);
        // The slider runs from zero to the number of words and starts at the whole stream.
        QCOMPARE(slider->Slider()->maximum(), int(stream.size()));
        QCOMPARE(slider->Slider()->value(), int(stream.size()));
        auto* sweep = slider->findChild<QPushButton*>(QStringLiteral("btnPageRateDistortion"));
        // A sweep can be asked for only when the page is measured. Otherwise the tooltip says the
        // stream does not have the working picture's size.
        QCOMPARE(sweep->isEnabled(), c.measured);
        QVERIFY2(c.measured || sweep->toolTip().contains(QStringLiteral("working picture's size")),
                 qPrintable(sweep->toolTip()));

        const int32_t words = 5;
        slider->Slider()->setValue(words);
        // The prefix is decoded in the background. The test waits up to a minute until the slider
        // is idle and showing 5 words.
        QTRY_VERIFY_WITH_TIMEOUT(!slider->Busy() && slider->ShownWords() == words, 60000);
        // This is a reference decode of the first 5 words under the same sample limit.
        const DecodedStream prefix =
            DecodeStreamFile(path.toStdString(), kMaxPictureSamples, words);
        QCOMPARE(session.Form->PagePicture(1)->Picture(), PictureFromImage(prefix.Picture));
        // Measured, the prefix's caption and its measures in the slider's line, where the bar's
        // line of the whole stream's gives way to them; else the caption it opened with.
        const PrefixOutcome shown = DecodePrefix(
            stream, words, c.measured ? RgbPictureOf(LoadPicture(c.picture)) : RgbPicture());
        QCOMPARE(session.Pages()->widget(1)->findChild<QLabel*>("ProgressiveDetails")->text(),
                 QString::fromStdString(shown.Details));
        QCOMPARE(shown.Measured.has_value(), c.measured);
        if (c.measured) {
            QCOMPARE(session.Pages()->tabText(1), QString::fromStdString(shown.Caption));
            QVERIFY(session.Pages()->tabText(1) != caption);
            // While the prefix's measures are in the slider's line, the bar's label for the whole
            // stream stays hidden.
            QVERIFY(
                session.Pages()->widget(1)->findChild<TDifferenceBar*>()->MeasureLabel->isHidden());
        } else {
            QCOMPARE(session.Pages()->tabText(1), caption);
        }

        // The stream map opens as page index 2, captioned with the prefix's word count, here 5.
        slider->findChild<QPushButton*>(QStringLiteral("btnStreamMap"))->click();
        QCOMPARE(session.Pages()->tabText(2), QStringLiteral("[Stream Map]: %1 words").arg(words));
        auto* map = qobject_cast<TStreamMapView*>(session.Pages()->widget(2));
        QVERIFY(map);
        // Entropy is computed in the background, so the test waits for it.
        QTRY_VERIFY_WITH_TIMEOUT(map->EntropyShown(), 60000);
        session.Pages()->setCurrentIndex(1);
        slider->findChild<QPushButton*>(QStringLiteral("btnPasses"))->click();
        // An independent decoder traces the visits over the whole stream. Their count must match
        // both the passes page's caption and its number of rows.
        cPrefixDecoder decoder;
        QVERIFY(decoder.Open(stream.data(), int32_t(stream.size())));
        const std::vector<VisitTrace> trace = decoder.Trace(decoder.Length());
        QCOMPARE(session.Pages()->tabText(3),
                 QStringLiteral("[Passes]: %1 visits").arg(trace.size()));
        auto* passes = qobject_cast<TPassesPage*>(session.Pages()->widget(3));
        QVERIFY(passes);
        QCOMPARE(passes->Table()->model()->rowCount(), int(trace.size()));
        // Selecting the last visit moves the slider to that visit's whole-word count. The page
        // then redraws at that count.
        passes->Table()->selectRow(int(trace.size()) - 1);
        QCOMPARE(slider->Slider()->value(), trace.back().WholeWords);
        QTRY_VERIFY_WITH_TIMEOUT(!slider->Busy() && slider->ShownWords() == trace.back().WholeWords,
                                 60000);
        QVERIFY2(session.Errors.isEmpty(), qPrintable(session.Errors.join('\n')));
    }
}

// Each of these files must be refused with the decoder's message. No page may be added and no
// control may be left disabled.
void StreamPageTest::hostileStreamsAreRefusedWithoutAPage() {
    const struct {
        const char* name;
        QByteArray bytes;
        const char* says;
    } cases[] = {
        {"empty.bin", QByteArray(), "fewer than the 4"},
        {"header-cut.bin", Header(9, 7, 1, 5, 0).left(10), "fewer than the 4"},
        // 16384 x 16385 pixels: more than any stream may describe, refused before allocating.
        {"huge.bin", Header(16384, 16385, 1, 5, 0), "Cannot decode"},
        {"no-pixels.bin", Header(0, 7, 1, 5, 0), "Cannot decode"},
        {"partition.bin", Header(9, 7, 1, 5, 12), "Cannot decode"},
    };
    for (const auto& c : cases) {
        Session session;
        // Captured before opening, so the check can show that a refused file leaves the same
        // controls taking input.
        const QStringList enabled = session.EnabledCommandControls();
        const QString path = session.Path(QString::fromLatin1(c.name));
        WriteFile(path, c.bytes);
        // The expected text comes from the decoder itself, so only a fragment of it is fixed here.
        const QString expected = DecodeError(path);
        QVERIFY2(expected.contains(QString::fromLatin1(c.says)), qPrintable(expected));

        OpenStreamFile(session, path);
        QCOMPARE(session.Errors, QStringList{expected});
        QCOMPARE(session.Pages()->count(), 1);
        QCOMPARE(session.EnabledCommandControls(), enabled);
    }
}

// Cancelling adds no page, shows no error and records no folder under "Folders/OpenStream".
// QSettings() reads the session's own settings folder.
void StreamPageTest::cancellingOpenStreamChangesNothing() {
    Session session;
    WhenDialogShows([&] { session.Form->OpenStreamDialog1->reject(); });
    QVERIFY(RunGuarded([&] { session.Form->OpenStreamClick(); }));
    QVERIFY(session.Errors.isEmpty());
    QCOMPARE(session.Pages()->count(), 1);
    QVERIFY(!QSettings().contains(QStringLiteral("Folders/OpenStream")));
}

void StreamPageTest::dialogsStartInTheFoldersTheWindowIsDesignedWith() {
    // The picture dialog starts in the program's folder. The stream dialog starts in the current
    // folder, which Session sets to its temporary folder.
    Session session;
    QCOMPARE(session.Form->OpenPictureDialog1->directory().absolutePath(),
             QDir(QCoreApplication::applicationDirPath()).absolutePath());
    QCOMPARE(session.Form->OpenStreamDialog1->directory().absolutePath(),
             QDir::current().absolutePath());
    // The folder chooser starts where it always did: the first drive, the home folder.
    QCOMPARE(session.Form->Browse->SelectedFolder(), QDir::homePath());
}

void StreamPageTest::dialogsStartInTheFoldersLastUsed() {
    // `settings` is declared before the sessions, so it outlives them. The three sessions share it
    // as one program run after another.
    QTemporaryDir settings, streams, saved;
    QVERIFY(QFile::copy(kStream, streams.filePath(QStringLiteral("a.bin"))));
    {
        // In its own scope, `first` is gone before `next` is made, and its destructor hands
        // settings back to the enclosing folder.
        Session first(kDefaultPicture, settings.path());
        OpenStreamFile(first, streams.filePath(QStringLiteral("a.bin")));
        WhenDialogShows([&] {
            first.Form->OpenPictureDialog1->selectFile(kData + "rgb9x7_24bit.bmp");
            QMetaObject::invokeMethod(first.Form->OpenPictureDialog1, "accept");
        });
        // Opening a picture from the test data makes that folder the remembered one for the
        // picture dialog.
        QVERIFY(RunGuarded([&] { first.Form->OpenClick(); }));
        WhenDialogShows([&] {
            first.Form->Browse->SelectFolder(saved.path());
            first.Form->Browse->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
        });
        // The folder chooser is pointed at `saved` and confirmed with BitBtn1, which makes `saved`
        // its remembered folder.
        QVERIFY(RunGuarded([&] { first.Form->SaveAllBtnClick(); }));
        QVERIFY2(first.Errors.isEmpty(), qPrintable(first.Errors.join('\n')));
    }

    // The next run starts each dialog where the last one left it.
    Session next(kDefaultPicture, settings.path());
    QCOMPARE(next.Form->OpenPictureDialog1->directory().absolutePath(), QDir(kData).absolutePath());
    QCOMPARE(next.Form->OpenStreamDialog1->directory().absolutePath(), streams.path());
    // This gives Save All a result page in the new run, as the first run had its stream page.
    cImage page = PageImage(10);
    next.Form->AddResultPage(page, QStringLiteral("page"));
    WhenDialogShows([&] {
        QCOMPARE(next.Form->Browse->SelectedFolder(), saved.path());
        next.Form->Browse->reject();
    });
    // The chooser's starting folder is checked inside the answer, and the dialog is then rejected.
    next.Form->SaveAllBtnClick();

    // A folder that is gone is forgotten: the dialog starts where it is designed to.
    QVERIFY(streams.remove());
    Session after(kDefaultPicture, settings.path());
    QCOMPARE(after.Form->OpenStreamDialog1->directory().absolutePath(),
             QDir::current().absolutePath());
}

void StreamPageTest::aboutBoxNamesTheVersions() {
    // The text's first line is "Wavelet" and the version. It also names the Qt version in use and
    // the bmp format.
    const QString text = AboutText();
    QVERIFY(
        text.startsWith(QStringLiteral("Wavelet %1\n").arg(QString::fromLatin1(kWaveletVersion))));
    QVERIFY(text.contains(QStringLiteral("Qt %1 ").arg(QString::fromLatin1(qVersion()))));
    QVERIFY(text.contains(QStringLiteral("bmp")));

    Session session;
    auto* help = session.Find<QMenu>("Help1");
    // Captions as the user reads them; the "&" marks a mnemonic.
    QCOMPARE(help->title(), QStringLiteral("&Help"));
    // The Help menu holds exactly one action.
    QCOMPARE(help->actions().size(), 1);
    QCOMPARE(help->actions()[0]->text(), QStringLiteral("&About Wavelet"));
    QString shown;
    WhenDialogShows([&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        shown = box->text();
        box->accept();
    });
    // Triggering About1 shows a modal message box. Its text is captured in the answer before the
    // box is accepted.
    session.Form->findChild<QAction*>(QStringLiteral("About1"))->trigger();
    QCOMPARE(shown, text);
}

void StreamPageTest::versionOptionPrintsTheVersion() {
    QProcess program;
    // The built program runs as a separate process with --version, and the test waits up to a
    // minute for it to exit.
    program.start(QStringLiteral(WAVELET_APP), {QStringLiteral("--version")});
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // Standard output must be exactly "wavelet", the version and a newline.
    QCOMPARE(program.readAllStandardOutput(), QByteArray("wavelet ") + kWaveletVersion + '\n');
}

// QTEST_MAIN creates the application object and runs the slots. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(StreamPageTest)
#include "StreamPageTest.moc"
