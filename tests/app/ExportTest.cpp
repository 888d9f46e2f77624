// What the pages give to take away: the command line that makes a page again, copied from the
// tab's menu and run through the real wavelet-cli; a page's figure; the report of all pages.
#include "Session.h"
#include "app/PageViews.h"
#include "app/PictureControl.h"
#include "app/RateDistortionPage.h"
#include "codec/PrefixDecoder.h"
#include "shell/CommandLine.h"

#include <QBuffer>
#include <QChartView>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include <unistd.h>

namespace {

// Long work off the GUI thread ends well within this.
constexpr int kWorkTimeoutMs = 300000;

class ExportTest : public QObject {
    Q_OBJECT
  private slots:
    void copiedCommandLineMakesThePageAgain();
    void figureIsTheViewAsDrawnAboveItsCaption();
    void reportHoldsEveryPageItsPictureAndTheChartsPoints();
};

// The Copy Command Line of the tab's context menu, as the user reaches it.
QString CopyCommandLine(const Session& session, int index) {
    // The context-menu event carries the tab's centre both in bar coordinates and on screen, as a
    // right click on that tab would.
    QTabBar* tabs = session.Pages()->tabBar();
    const QPoint at = tabs->tabRect(index).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, tabs->mapToGlobal(at));
    QApplication::sendEvent(tabs, &event);
    // The menu must already be the active popup when sendEvent returns. qFatal stops the whole run
    // because this helper returns text, not a test result, so it cannot fail a check itself.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) qFatal("no context menu");
    auto* copy = menu->findChild<QAction*>(QStringLiteral("CopyCommandLine"));
    if (!copy) qFatal("no Copy Command Line");
    // The clipboard is cleared first so that a disabled action yields an empty string rather than
    // text left by an earlier copy; the last step of copiedCommandLineMakesThePageAgain depends on
    // this.
    QGuiApplication::clipboard()->clear();
    if (copy->isEnabled()) copy->trigger();
    // Closing the popup leaves no active popup behind for the next call to pick up.
    menu->close();
    return QGuiApplication::clipboard()->text();
}

// The line run by sh in the working folder, the tool found on the PATH.
int RunLine(const QString& line) {
    // PATH is prefixed with the folder of the built wavelet-cli, quoted by ShellQuote, so the bare
    // wavelet-cli at the head of a copied line resolves to that build. The line itself goes in
    // unquoted, as a user would paste it.
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("PATH=%1:\"$PATH\"; %2")
                     .arg(QString::fromStdString(ShellQuote(
                              QFileInfo(QStringLiteral(WAVELET_CLI)).absolutePath().toStdString())),
                          line)});
    // A shell still running after the timeout gives -1, which no comparison against 0 accepts.
    // Otherwise the result is sh's exit code, that of the line's last command.
    if (!shell.waitForFinished(kWorkTimeoutMs)) return -1;
    return shell.exitCode();
}

// Reads a file and then deletes it, so a file compared after a later run can only have been
// written by that run. A file that cannot be opened gives an empty array, and remove is still
// attempted.
QByteArray Take(const QString& path) {
    QFile file(path);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    file.remove();
    return bytes;
}

// Each command line copied from a tab is checked twice: against the exact text expected, and by
// running it through sh and comparing what the CLI writes with what the page shows.
void ExportTest::copiedCommandLineMakesThePageAgain() {
    // A picture whose name the shell must be told about.
    const QString name = QStringLiteral("it's a $picture.bmp");
    Session session;
    // The default picture is copied under that name into the working folder, so the quote, the
    // spaces and the dollar all reach the command line and must survive ShellQuote.
    QVERIFY(QFile::copy(kDefaultPicture, name));
    session.Form->OpenPictureFile(name);
    // This is the path as every expected line quotes it: absolute, and passed through the same
    // ShellQuote the program is expected to use.
    const QString picture =
        QString::fromStdString(ShellQuote(QFileInfo(name).absoluteFilePath().toStdString()));

    // Tab 0, the round trip, copies as the roundtrip subcommand with the picture as its only
    // argument.
    QCOMPARE(CopyCommandLine(session, 0), QStringLiteral("wavelet-cli roundtrip ") + picture);

    // A decimal comma is typed here, yet the expected line carries --bpp 0.37, so the comma must
    // come out as a point.
    session.Find<QLineEdit>("txtBpp")->setText(QStringLiteral("0,37"));
    session.Find<QPushButton>("btnCompress")->click();
    QVERIFY2(session.Errors.isEmpty(), qPrintable(session.Errors.join('\n')));
    const QString compress = CopyCommandLine(session, 1);
    QCOMPARE(compress, QStringLiteral("wavelet-cli compress %1 --bpp 0.37 -o Slika.bin --decoded "
                                      "Slika.bmp")
                           .arg(picture));
    // The tab's tooltip must end with the same line, after a line break and the label Command
    // line.
    QVERIFY(session.Pages()->tabToolTip(1).endsWith(QStringLiteral("\nCommand line: ") + compress));
    // The stream the program itself wrote is read and removed, so the Slika.bin compared after
    // RunLine can only be the CLI's, and the two must match byte for byte.
    const QByteArray stream = Take(QStringLiteral("Slika.bin"));
    QVERIFY(!stream.isEmpty());
    QCOMPARE(RunLine(compress), 0);
    QCOMPARE(Take(QStringLiteral("Slika.bin")), stream);
    // The CLI's decoded bitmap must equal the page's picture pixel for pixel. Both are converted
    // to RGB888 first, so a difference in stored format alone cannot fail the check.
    QCOMPARE(QImage(QStringLiteral("Slika.bmp")).convertToFormat(QImage::Format_RGB888),
             session.Form->PagePicture(1)->Picture().convertToFormat(QImage::Format_RGB888));

    session.Find<QLineEdit>("txtSteps")->setText(QStringLiteral("2"));
    session.Find<QPushButton>("btnDaubechies9_7")->click();
    const QString transform = CopyCommandLine(session, 2);
    QCOMPARE(transform, QStringLiteral("wavelet-cli transform %1 --filter 9/7 --steps 2 --dump "
                                       "PelkWT.txt -o PelkWT.bmp")
                            .arg(picture));
    QCOMPARE(RunLine(transform), 0);
    QCOMPARE(QImage(QStringLiteral("PelkWT.bmp")).convertToFormat(QImage::Format_RGB888),
             session.Form->PagePicture(2)->Picture().convertToFormat(QImage::Format_RGB888));

    // A point chosen on the sweep: its line compresses to the cut's bytes, the very prefix.
    session.Find<QAction>("RateDistortion1")->trigger();
    auto* rd = qobject_cast<TRateDistortionPage*>(session.Pages()->currentWidget());
    QVERIFY(rd);
    QTRY_VERIFY_WITH_TIMEOUT(rd->Done(), kWorkTimeoutMs);
    QCOMPARE(CopyCommandLine(session, 3), QStringLiteral("wavelet-cli rd ") + picture);
    // Emitting PointChosen as the chart would, for 700 words, opens a compressed page at index 4.
    // Its line asks for 700 × 4 = 2800 bytes, since each word is 32 bits.
    emit rd->PointChosen(700);
    QCOMPARE(session.Pages()->currentIndex(), 4);
    const QString point = CopyCommandLine(session, 4);
    QCOMPARE(point,
             QStringLiteral("wavelet-cli compress %1 --bytes 2800 -o Slika.bin --decoded Slika.bmp")
                 .arg(picture));
    QCOMPARE(RunLine(point), 0);
    // CutStream cuts the sweep's whole stream to 700 words. Those words, read as 4 × size bytes in
    // memory order, must be exactly the file the CLI wrote for --bytes 2800.
    const std::vector<uint32_t> cut =
        CutStream(rd->Sweep().Stream.data(), static_cast<int32_t>(rd->Sweep().Stream.size()), 700);
    QCOMPARE(Take(QStringLiteral("Slika.bin")),
             QByteArray(reinterpret_cast<const char*>(cut.data()), qsizetype(4 * cut.size())));
    QCOMPARE(QImage(QStringLiteral("Slika.bmp")).convertToFormat(QImage::Format_RGB888),
             session.Form->PagePicture(4)->Picture().convertToFormat(QImage::Format_RGB888));

    // A page without a command line offers none to copy.
    session.Pages()->setTabToolTip(2, QStringLiteral("Picture: x"));
    QCOMPARE(CopyCommandLine(session, 2), QString());
}

// The exported figure must be the current view exactly as grabbed, with a caption band below it,
// in PNG; the same call with an .svg name writes a drawing.
void ExportTest::figureIsTheViewAsDrawnAboveItsCaption() {
    Session session;
    // The File menu's commands keep mnemonics of their own.
    QSet<QChar> mnemonics;
    // The letter after each action's first ampersand, lowercased, must not repeat across the File
    // menu, and both f and p must be among the letters taken.
    for (const QAction* action : session.Find<QMenu>("File1")->actions()) {
        const qsizetype at = action->text().indexOf(u'&');
        if (at < 0) continue;
        const QChar key = action->text().at(at + 1).toLower();
        QVERIFY2(!mnemonics.contains(key), qPrintable(action->text()));
        mnemonics.insert(key);
    }
    QVERIFY(mnemonics.contains(u'f') && mnemonics.contains(u'p'));
    session.Find<QPushButton>("btnCompress")->click();
    // The view as shown: the differences, magnified.
    auto* bar = session.Pages()->currentWidget()->findChild<TDifferenceBar*>();
    QVERIFY(bar);
    // Index 1 of the bar's Shown combo selects the view to be exported; what each index stands for
    // is the bar's own matter.
    bar->Shown->setCurrentIndex(1);
    session.Find<QAction>("ZoomIn1")->trigger();
    TImage* view = session.Form->PagePicture(1);
    session.Form->ExportFigureFile(session.Path(QStringLiteral("figure.png")));
    // The zoomed view grabbed as it stands is the reference: the figure must begin with exactly
    // these pixels at its top left and be taller, the extra rows holding the caption.
    const QImage grab = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage figure(session.Path(QStringLiteral("figure.png")));
    QVERIFY(!figure.isNull());
    QVERIFY(figure.height() > grab.height());
    QCOMPARE(figure.copy(0, 0, grab.width(), grab.height()).convertToFormat(QImage::Format_RGB32),
             grab);
    // The band under it holds the caption's text: it is not blank.
    const QImage band =
        figure.copy(0, grab.height(), figure.width(), figure.height() - grab.height());
    // Any pixel that is not pure white counts as ink; an all-white band would mean no caption was
    // drawn.
    bool inked = false;
    for (int y = 0; y < band.height(); ++y)
        for (int x = 0; x < band.width(); ++x)
            inked = inked || band.pixel(x, y) != qRgb(255, 255, 255);
    QVERIFY(inked);

    // Only the file extension differs from the PNG export, so the format must follow the name. The
    // SVG text must contain the svg element and the page's caption marker.
    session.Form->ExportFigureFile(session.Path(QStringLiteral("figure.svg")));
    QFile svg(session.Path(QStringLiteral("figure.svg")));
    QVERIFY(svg.open(QIODevice::ReadOnly));
    const QByteArray drawing = svg.readAll();
    QVERIFY(drawing.contains("<svg"));
    QVERIFY(drawing.contains("[Compressed]"));
}

void ExportTest::reportHoldsEveryPageItsPictureAndTheChartsPoints() {
    Session session;
    // With the round trip at index 0, four more pages follow: compressed at 1, stream map at 2,
    // Wavelet 4/4 at 3 and the sweep at 4.
    session.Find<QPushButton>("btnCompress")->click();
    session.Find<QPushButton>("btnStreamMap")->click();
    session.Find<QPushButton>("btnWavelet4_4")->click();
    session.Find<QAction>("RateDistortion1")->trigger();
    auto* rd = qobject_cast<TRateDistortionPage*>(session.Pages()->currentWidget());
    QVERIFY(rd);
    QTRY_VERIFY_WITH_TIMEOUT(rd->Done(), kWorkTimeoutMs);
    QVERIFY2(session.Errors.isEmpty(), qPrintable(session.Errors.join('\n')));
    QCOMPARE(session.Pages()->count(), 5);
    // Shown, the chart keeps the size its pane gives it.
    session.Form->show();
    QVERIFY(QTest::qWaitForWindowExposed(session.Form.get()));
    // The file name holds a space and angle brackets, so the export must cope with such characters
    // in its path.
    const QString path = session.Path(QStringLiteral("report <1>.html"));
    session.Form->ExportReportFile(path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray html = file.readAll();

    // Nothing outside the file: every source is inside it.
    QVERIFY(!html.contains("http"));
    QVERIFY(!html.contains("<link"));
    QVERIFY(!html.contains("<script"));
    const QString text = QString::fromUtf8(html);
    // Counting every src attribute and only the base64 PNG data ones: equal counts mean no image
    // refers to anything outside the file.
    QCOMPARE(text.count(QRegularExpression(QStringLiteral("src=\""))),
             text.count(QStringLiteral("src=\"data:image/png;base64,")));

    // Taken apart as XML: a section for the original and each page, its caption first, then its
    // tip, its picture and, for the sweep, a row for each point.
    QStringList captions;
    QStringList tips;
    std::vector<QImage> pictures;
    std::vector<int> rows;
    // The report must parse as well-formed XML; any parse error ends the loop and is reported
    // after it.
    QXmlStreamReader xml(html);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == u"section") {
            // Each section opens a new cell counter, and each td adds to the latest one, so rows
            // ends with one count per section in document order.
            rows.push_back(0);
        } else if (xml.name() == u"h2") {
            captions << xml.readElementText();
        } else if (xml.name() == u"pre") {
            tips << xml.readElementText();
        } else if (xml.name() == u"img") {
            const QString source = xml.attributes().value(QStringLiteral("src")).toString();
            // The payload after the first comma of the data URI is decoded from base64 as PNG;
            // data that does not decode gives a null image.
            pictures.push_back(QImage::fromData(
                QByteArray::fromBase64(source.section(u',', 1).toLatin1()), "PNG"));
        } else if (xml.name() == u"td") {
            ++rows.back();
            // Skipping the cell's contents keeps any element nested in it from being taken for a
            // caption, tip or picture.
            xml.skipCurrentElement();
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // The expected captions are Original followed by every tab's text in tab order, six in all for
    // five pages.
    QStringList expected{QStringLiteral("Original")};
    for (int i = 0; i < session.Pages()->count(); ++i)
        expected << session.Pages()->tabText(i);
    QCOMPARE(captions, expected);
    QCOMPARE(tips.size(), expected.size());
    QCOMPARE(int(pictures.size()), expected.size());
    // tips[0] belongs to the original's section and is not compared; tips[i] must equal the
    // tooltip of tab i - 1.
    for (int i = 1; i < tips.size(); ++i)
        QCOMPARE(tips[i], session.Pages()->tabToolTip(i - 1));
    const auto rgb = [](const QImage& picture) {
        return picture.convertToFormat(QImage::Format_RGB888);
    };
    QCOMPARE(rgb(pictures[0]), rgb(session.Find<TImage>("Image1")->Picture()));
    // Pages 0, 1 and 3 are pictures, compared with pictures 1, 2 and 4; the stream map, picture 3,
    // is only required to decode.
    for (int page : {0, 1, 3})
        QCOMPARE(rgb(pictures[size_t(page + 1)]), rgb(session.Form->PagePicture(page)->Picture()));
    // The stream map and the sweep as drawn.
    QVERIFY(!pictures[3].isNull());
    // The sweep's picture is the chart as drawn on the shown form, which is why the form was shown
    // before the export.
    QCOMPARE(rgb(pictures[5]), rgb(rd->findChild<QChartView*>()->grab().toImage()));
    size_t points = 0;
    for (const std::vector<RdPoint>& curve : rd->Sweep().Curves)
        points += curve.size();
    QVERIFY(points > 40);
    // Only the sweep's section has cells, eight per point, so 50 points would need 400 cells
    // there; the original and the four other pages have none.
    QCOMPARE(rows, (std::vector<int>{0, 0, 0, 0, 0, int(points) * 8}));
}

} // namespace

QTEST_MAIN(ExportTest)
#include "ExportTest.moc"
