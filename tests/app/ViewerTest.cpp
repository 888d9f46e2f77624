// The picture viewers of both panes, the status bar, the views of result pages, and the
// keyboard, command-line and file additions to the main window, driven offscreen.
#include "Session.h"
#include "app/CutViews.h"
#include "app/PageViews.h"
#include "app/PictureControl.h"
#include "app/ProgressiveSlider.h"
#include "app/RateDistortionPage.h"
#include "app/RegionPanel.h"
#include "app/ScrollBox.h"
#include "app/UpDown.h"
#include "image/Difference.h"
#include "image/ErrorMap.h"
#include "image/Measure.h"
#include "shell/Commands.h"
#include "shell/Picture.h"
#include "wavelet/Bands.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDataStream>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QUrl>
#include <QWheelEvent>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

void Show(Session& session, QSize size) {
    session.Form->show();
    session.Form->resize(size);
    QVERIFY(QTest::qWaitForWindowExposed(session.Form.get()));
    QCoreApplication::processEvents();
}

void Compress(Session& session) {
    QVERIFY(RunGuarded([&] { session.Find<QPushButton>("btnCompress")->click(); }));
    QVERIFY2(session.Errors.isEmpty(), qPrintable(session.Errors.join('\n')));
}

// The picture pixel under a point of the scroll box's viewport.
QPointF PictureAt(TScrollBox* box, QPointF at) {
    return (at - QPointF(box->Picture()->pos())) / box->Zoom();
}

QString Values(const QImage& picture, QPoint pixel) {
    const QRgb rgb = picture.pixel(pixel);
    const auto yuv = PixelYUV(int16_t(qRed(rgb)), int16_t(qGreen(rgb)), int16_t(qBlue(rgb)));
    return QStringLiteral("RGB %1 %2 %3  YUV %4 %5 %6")
        .arg(qRed(rgb))
        .arg(qGreen(rgb))
        .arg(qBlue(rgb))
        .arg(yuv[0])
        .arg(yuv[1])
        .arg(yuv[2]);
}

// A picture whose pixels differ from their neighbours and from those of `seed`'s others.
QImage Pattern(QSize size, int seed) {
    QImage picture(size, QImage::Format_RGB888);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y,
                             qRgb((x * 37 + y * 11 + seed * 70) % 256,
                                  (x * 5 + y * 53 + seed * 90) % 256, (x * y + seed * 40) % 256));
    return picture;
}

void ChooseView(TDifferenceBar* bar, const QString& text) {
    const int index = bar->Shown->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    bar->Shown->setCurrentIndex(index);
}

QStringList Names(const QList<TImage::Label>& labels) {
    QStringList names;
    for (const TImage::Label& label : labels)
        names << label.Text;
    return names;
}

// A file dragged over the window and dropped on it; whether the window took the drag.
bool DropOn(TForm1& form, const QUrl& file) {
    QMimeData files;
    files.setUrls({file});
    QDragEnterEvent enter(QPoint(400, 300), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(400, 300), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &drop);
    return true;
}

} // namespace

class ViewerTest : public QObject {
    Q_OBJECT
  private slots:
    void magnifiedPixelsAreBlocksAndReducedOnesAreSmoothed();
    void startUpPictureIsShownOneToOneAndFitsOnRequest();
    void longThinPicturesOpenInSmallPanes();
    void picturesWithASideOfSixteenMillionPixelsAreDrawnAtEveryZoom();
    void zoomKeysWheelFitAndActualSizeChangeTheScale();
    void actualSizeIsOneScreenPixelAPicturePixel();
    void ctrlWheelZoomsAboutThePointer();
    void dragPansThePicture();
    void linkedViewsFollowEachOther();
    void statusBarShowsBothPanesAtThePixelUnderThePointer();
    void differenceViewShowsTheScaledDifference();
    void wipeShowsEachPictureOnItsSideOfTheDivider();
    void flickerSwapsThePicturesInPlace();
    void differencesAreOfThePageChosenToCompareWith();
    void errorMapColoursTheErrorsThroughViridis();
    void coefficientViewNamesTheBandsOfTheChosenPlane();
    void bandTableTellsTheCompactionOfThePlane();
    void significanceColoursTellPassesApart();
    void coderViewsShowTheCoefficientsOfTheCutShown();
    void pagesSayWhatTheyWereMadeFrom();
    void chartPagesAndSweepPointsHaveTips();
    void shiftDragMeasuresARegionAndEscClearsIt();
    void keyboardReachesTheCommands();
    void topBandShowsEveryTextWhole();
    void pictureNamedAtStartOrDroppedOrRecentOpens();
    void pictureWhoseNameIsNotUtf8OpensByItsBytes();
};

void ViewerTest::magnifiedPixelsAreBlocksAndReducedOnesAreSmoothed() {
    QImage picture(4, 2, QImage::Format_RGB888);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 2; ++y)
            picture.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    TImage control;
    control.SetPicture(picture);
    control.SetScale(3);
    QCOMPARE(control.size(), QSize(12, 6));
    const QImage magnified = control.grab().toImage();
    for (int x = 0; x < 12; ++x)
        for (int y = 0; y < 6; ++y)
            QCOMPARE(magnified.pixel(x, y), picture.pixel(x / 3, y / 3));
    control.SetScale(0.5);
    QCOMPARE(control.size(), QSize(2, 1));
    // Each screen pixel stands for two black and two white ones.
    const QImage reduced = control.grab().toImage();
    for (int x = 0; x < 2; ++x)
        QVERIFY2(std::abs(qGray(reduced.pixel(x, 0)) - 128) <= 2,
                 qPrintable(QString::number(qGray(reduced.pixel(x, 0)))));
}

void ViewerTest::startUpPictureIsShownOneToOneAndFitsOnRequest() {
    for (QSize window : {QSize(1024, 768), QSize(1920, 1080)}) {
        Session session;
        auto* box = session.Find<TScrollBox>("ScrollBox1");
        auto* picture = session.Find<TImage>("Image1");
        Show(session, window);
        // The control takes its picture's size at start-up, whether or not the pane holds it.
        for (const char* name : {"Image1", "Image2"}) {
            QCOMPARE(session.Find<TImage>(name)->Scale(), 1.0);
            QCOMPARE(session.Find<TImage>(name)->size(), QSize(512, 512));
        }
        QCOMPARE(session.Find<QLabel>("SizeLabel")->text(), QStringLiteral("512 x 512"));
        QCOMPARE(session.Find<QLabel>("ZoomLabel")->text(), QStringLiteral("100 %"));

        // Fit to Pane is there to reduce it, or to enlarge it in a large pane; the linked view
        // fits both panes.
        box->FitToPane();
        QCoreApplication::processEvents();
        const QSize pane = box->viewport()->size();
        const QSize other = session.Find<TScrollBox>("ScrollBox2")->viewport()->size();
        QCOMPARE(picture->Scale(),
                 std::min({pane.width(), pane.height(), other.width(), other.height()}) / 512.0);
        QVERIFY(picture->width() <= pane.width() && picture->height() <= pane.height());
        QCOMPARE(session.Find<TImage>("Image2")->Scale(), picture->Scale());
    }
}

void ViewerTest::longThinPicturesOpenInSmallPanes() {
    // Even at the smallest zoom these overflow the pane, so that a scroll bar comes and goes
    // as the view is fitted.
    const QSize sizes[] = {{1, 65535}, {65535, 1}, {16384, 16}, {65537, 2}};
    const QSize windows[] = {{1280, 800}, {1024, 768}, {640, 480}};
    QTemporaryDir folder;
    for (const QSize size : sizes) {
        const QString name =
            folder.filePath(QStringLiteral("%1x%2.bmp").arg(size.width()).arg(size.height()));
        QImage picture(size, QImage::Format_RGB888);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(name));
        for (const QSize window : windows) {
            // Named at start, and opened into a window already shown.
            Session started(name);
            Show(started, window);
            Session opened(kData + "rgb9x7_24bit.bmp");
            Show(opened, window);
            QVERIFY(RunGuarded([&] { opened.Form->OpenPictureFile(name); }));
            QCoreApplication::processEvents();
            // Shown 1:1 at start-up until fitted; a picture opened later is fitted at once.
            QCOMPARE(started.Find<TImage>("Image1")->Scale(), 1.0);
            started.Find<TScrollBox>("ScrollBox1")->FitToPane();
            QCoreApplication::processEvents();
            for (Session* session : {&started, &opened}) {
                QVERIFY2(session->Errors.isEmpty(), qPrintable(session->Errors.join('\n')));
                auto* box = session->Find<TScrollBox>("ScrollBox1");
                auto* shown = session->Find<TImage>("Image1");
                QCOMPARE(shown->Picture().size(), size);
                const QSize pane = box->viewport()->size();
                const double fit = std::clamp(std::min({1.0, double(pane.width()) / size.width(),
                                                        double(pane.height()) / size.height()}),
                                              TScrollBox::kMinZoom, 1.0);
                // The pane may have lost the width of a scroll bar since it was fitted.
                QVERIFY2(shown->Scale() >= fit && shown->Scale() <= 1.0,
                         qPrintable(QString::number(shown->Scale())));
            }
        }
    }
}

// The start of a bitmap file of w x h at `bits` per pixel with `compression` (0 none, 1 run
// lengths of 8-bit indices): its two headers, its palette and `pixels`, where the file's
// pixels take `pixelBytes` in all.
QByteArray BitmapStart(qint32 w, qint32 h, quint16 bits, quint32 compression,
                       const QByteArray& palette, const QByteArray& pixels, quint32 pixelBytes) {
    QByteArray file;
    QDataStream out(&file, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    const quint32 offset = 54 + quint32(palette.size());
    out.writeRawData("BM", 2);
    out << quint32(offset + pixelBytes) << quint32(0) << offset;
    out << quint32(40) << w << h << quint16(1) << bits << compression << pixelBytes << qint32(2835)
        << qint32(2835) << quint32(palette.size() / 4) << quint32(0);
    return file + palette + pixels;
}

void ViewerTest::picturesWithASideOfSixteenMillionPixelsAreDrawnAtEveryZoom() {
    // The longest side a widget can take is 16,777,215 pixels; pictures near it used to crash
    // the smooth reduction for the screen.
    constexpr qint32 kLong = 16776522;
    QTemporaryDir folder;
    struct Case {
        QString Name;
        QSize Size;
        QByteArray Headers;
        qint64 Bytes;
    };
    // Rows of 24-bit pixels padded to 4 bytes, all black; and 8 columns of run-length coded
    // 8-bit indices whose only code ends the bitmap (the rows left take the first colour).
    const QByteArray black(QByteArray::fromHex("00000000"));
    const Case cases[] = {
        {QStringLiteral("column.bmp"),
         {1, kLong},
         BitmapStart(1, kLong, 24, 0, {}, {}, 4 * kLong),
         54 + qint64(4) * kLong},
        {QStringLiteral("row.bmp"),
         {kLong, 1},
         BitmapStart(kLong, 1, 24, 0, {}, {}, 3 * kLong + 2),
         54 + qint64(3) * kLong + 2},
        {QStringLiteral("runs.bmp"),
         {8, kLong},
         BitmapStart(8, kLong, 8, 1, black, QByteArray::fromHex("0001"), 2),
         0},
    };
    for (const Case& c : cases) {
        const QString name = folder.filePath(c.Name);
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(c.Headers), c.Headers.size());
        // The zero pixels are a hole in the file, not written.
        if (c.Bytes > 0) QVERIFY(file.resize(c.Bytes));
        file.close();

        Session session(name);
        Show(session, {1280, 800});
        QVERIFY2(session.Errors.isEmpty(), qPrintable(session.Errors.join('\n')));
        QCOMPARE(session.Find<TImage>("Image1")->Picture().size(), c.Size);
        for (const char* boxName : {"ScrollBox1", "ScrollBox2"}) {
            auto* box = session.Find<TScrollBox>(boxName);
            const auto steps = {std::function<void()>([box] { box->FitToPane(); }),
                                std::function<void()>([box] { box->ZoomBy(-100); }),
                                std::function<void()>([box] { box->ZoomBy(3); }),
                                std::function<void()>([box] { box->ActualSize(); })};
            for (const std::function<void()>& step : steps) {
                step();
                QCoreApplication::processEvents();
                // What the pane shows of the picture is drawn, black.
                const QRect seen = box->Picture()->geometry() & box->viewport()->rect();
                QVERIFY(!seen.isEmpty());
                const QImage pane = box->viewport()->grab().toImage();
                QCOMPARE(QColor(pane.pixel(seen.center())), QColor(Qt::black));
            }
        }
    }
}

void ViewerTest::zoomKeysWheelFitAndActualSizeChangeTheScale() {
    Session session(kData + "rgb9x7_24bit.bmp");
    Show(session, {1024, 768});
    session.Form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(session.Form.get()));
    auto* box = session.Find<TScrollBox>("ScrollBox2");
    auto* picture = session.Find<TImage>("Image2");
    QCOMPARE(picture->Scale(), 1.0);

    // Quarter octaves: four steps double the scale.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(session.Form.get(), Qt::Key_Equal, Qt::ControlModifier);
    QCOMPARE(picture->Scale(), 2.0);
    QCOMPARE(picture->size(), QSize(18, 14));
    QTest::keyClick(session.Form.get(), Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(picture->Scale(), std::exp2(0.75));
    QCOMPARE(session.Find<QLabel>("ZoomLabel")->text(), QStringLiteral("168 %"));

    // Fit: the small picture fills the smaller of the two linked panes; 1:1 brings it back.
    session.Find<QAction>("FitToPane1")->trigger();
    const QSize pane = box->viewport()->size();
    const QSize other = session.Find<TScrollBox>("ScrollBox1")->viewport()->size();
    QCOMPARE(picture->Scale(), std::min({pane.width() / 9.0, pane.height() / 7.0,
                                         other.width() / 9.0, other.height() / 7.0}));
    QCOMPARE(session.Find<TImage>("Image1")->size(), picture->size());
    QTest::keyClick(session.Form.get(), Qt::Key_1, Qt::ControlModifier);
    QCOMPARE(picture->Scale(), 1.0);
}

// 1:1 draws each picture pixel as one pixel of the screen, on a display scaled 2 times too
// (the suite runs once more with QT_SCALE_FACTOR=2); the zoom says 100 %.
void ViewerTest::actualSizeIsOneScreenPixelAPicturePixel() {
    Session session(kData + "rgb9x7_24bit.bmp");
    Show(session, {1024, 768});
    auto* box = session.Find<TScrollBox>("ScrollBox2");
    auto* picture = session.Find<TImage>("Image2");
    const double ratio = picture->devicePixelRatioF();
    box->ActualSize();
    QCOMPARE(box->DeviceZoom(), 1.0);
    QCOMPARE(picture->Scale(), 1.0 / ratio);
    QCOMPARE(session.Find<QLabel>("ZoomLabel")->text(), QStringLiteral("100 %"));
    QImage drawn = picture->grab().toImage().convertToFormat(QImage::Format_RGB32);
    drawn.setDevicePixelRatio(1);
    const QImage shown = picture->Picture().convertToFormat(QImage::Format_RGB32);
    // The widget takes whole pixels of its own: a last column and row may lie beyond.
    QCOMPARE(drawn.copy(QRect(QPoint(), shown.size())), shown);
    // A step up from 1:1 is a quarter octave of screen pixels.
    box->ZoomBy(4);
    QCOMPARE(box->DeviceZoom(), 2.0);

    // A chart page has no zoom to tell.
    Session charted;
    Compress(charted);
    charted.Pages()
        ->currentWidget()
        ->findChild<QPushButton*>(QStringLiteral("btnStreamMap"))
        ->click();
    QVERIFY(!charted.Pages()->currentWidget()->findChild<TScrollBox*>());
    QCOMPARE(charted.Find<QLabel>("ZoomLabel")->text(), QString());
}

void ViewerTest::ctrlWheelZoomsAboutThePointer() {
    Session session;
    Show(session, {1024, 768});
    auto* box = session.Find<TScrollBox>("ScrollBox1");
    auto* picture = session.Find<TImage>("Image1");
    // The picture point under the pointer stays under it.
    box->ShowAt(2, {100, 100});
    const QPointF at(50, 40);
    const QPointF before = PictureAt(box, at);
    QWheelEvent wheel(at, box->viewport()->mapToGlobal(at), {}, {0, 240}, Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(box->viewport(), &wheel);
    QCOMPARE(picture->Scale(), 2 * std::sqrt(2.0));
    // Within the half screen pixel that whole scroll positions allow.
    const QPointF after = PictureAt(box, at);
    const QPointF moved = (after - before) * picture->Scale();
    QVERIFY2(std::abs(moved.x()) <= 0.5 && std::abs(moved.y()) <= 0.5,
             qPrintable(QStringLiteral("%1,%2 -> %3,%4")
                            .arg(before.x())
                            .arg(before.y())
                            .arg(after.x())
                            .arg(after.y())));
    // Without Ctrl the wheel scrolls.
    QWheelEvent scroll(at, box->viewport()->mapToGlobal(at), {}, {0, -120}, Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
    const int top = box->verticalScrollBar()->value();
    QCoreApplication::sendEvent(box->viewport(), &scroll);
    QCOMPARE(picture->Scale(), 2 * std::sqrt(2.0));
    QVERIFY(box->verticalScrollBar()->value() > top);
}

void ViewerTest::dragPansThePicture() {
    Session session;
    Show(session, {1024, 768});
    auto* box = session.Find<TScrollBox>("ScrollBox2");
    box->ShowAt(64, {200, 300});
    const QPoint from = box->viewport()->rect().center();
    const QPointF start = box->Position();
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, box->viewport()->mapToGlobal(at), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(box->viewport(), &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, from + QPoint(-64, -32), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, from + QPoint(-64, -32), Qt::NoButton);
    // Dragged left and up by one and a half picture pixels: the view moved right and down.
    QCOMPARE(box->Position(), start + QPointF(1, 0.5));
}

void ViewerTest::linkedViewsFollowEachOther() {
    Session session;
    Show(session, {1024, 768});
    Compress(session);
    auto* original = session.Find<TScrollBox>("ScrollBox1");
    TScrollBox* page = session.Form->PageScrollBox(1);
    QVERIFY(session.Find<QAction>("LinkedViews1")->isChecked());
    QCOMPARE(page->Zoom(), original->Zoom());

    original->ZoomBy(4, QPointF(300, 200));
    QCOMPARE(page->Zoom(), original->Zoom());
    QCOMPARE(page->Position(), original->Position());
    original->ZoomBy(2);
    QCOMPARE(page->Zoom(), original->Zoom());
    QCOMPARE(page->Position(), original->Position());
    page->horizontalScrollBar()->setValue(120);
    page->verticalScrollBar()->setValue(70);
    QCOMPARE(original->Position(), page->Position());
    QCOMPARE(original->horizontalScrollBar()->value(), 120);

    // The page that becomes active takes the original's view.
    session.Pages()->setCurrentIndex(0);
    TScrollBox* first = session.Find<TScrollBox>("ScrollBox2");
    QCOMPARE(first->Zoom(), original->Zoom());
    QCOMPARE(first->Position(), original->Position());

    session.Find<QAction>("LinkedViews1")->trigger();
    const double zoom = original->Zoom();
    first->ZoomBy(-2);
    QCOMPARE(original->Zoom(), zoom);
    QVERIFY(first->Zoom() < zoom);
    // Linked again, the active page follows the original at once.
    session.Find<QAction>("LinkedViews1")->trigger();
    QCOMPARE(first->Zoom(), zoom);
}

void ViewerTest::statusBarShowsBothPanesAtThePixelUnderThePointer() {
    Session session(kData + "rgb9x7_24bit.bmp");
    Show(session, {1024, 768});
    auto* original = session.Find<TScrollBox>("ScrollBox1");
    original->ShowAt(8, {0, 0});
    auto* picture = session.Find<TImage>("Image1");
    const QPoint at(4 * 8 + 3, 3 * 8 + 5);
    QMouseEvent move(QEvent::MouseMove, at, picture->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(picture, &move);
    const QImage& left = picture->Picture();
    const QImage& right = session.Find<TImage>("Image2")->Picture();
    QVERIFY(left.pixel(4, 3) != right.pixel(4, 3));
    QCOMPARE(session.Find<QLabel>("PixelLabel")->text(),
             QStringLiteral("x 4, y 3    Original: %1    Page: %2")
                 .arg(Values(left, {4, 3}), Values(right, {4, 3})));
    QCOMPARE(session.Find<QLabel>("SizeLabel")->text(), QStringLiteral("9 x 7"));
    QCOMPARE(session.Find<QLabel>("ZoomLabel")->text(), QStringLiteral("800 %"));
    // Off the picture, nothing is shown.
    const QPoint beyond(9 * 8 + 1, 2);
    QMouseEvent off(QEvent::MouseMove, beyond, original->viewport()->mapToGlobal(beyond),
                    Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(original->viewport(), &off);
    QCOMPARE(session.Find<QLabel>("PixelLabel")->text(), QString());
}

void ViewerTest::differenceViewShowsTheScaledDifference() {
    Session session;
    auto* shown = session.Find<QComboBox>("DifferenceShown");
    auto* gain = session.Find<QSpinBox>("DifferenceGain");
    auto* sign = session.Find<QCheckBox>("DifferenceSigned");
    auto* page = session.Find<TImage>("Image2");
    const QImage result = page->Picture();
    const QImage& original = session.Find<TImage>("Image1")->Picture();
    QCOMPARE(gain->value(), 8);
    // A pixel the round trip changed.
    QPoint p(-1, -1);
    for (int y = 0; y < 512 && p.x() < 0; ++y)
        for (int x = 0; x < 512 && p.x() < 0; ++x)
            if (qRed(original.pixel(x, y)) != qRed(result.pixel(x, y))) p = {x, y};
    QVERIFY(p.x() >= 0);
    const QRgb a = original.pixel(p), b = result.pixel(p);
    auto level = [](int difference, int g, bool isSigned) {
        return std::clamp(isSigned ? 128 + difference * g : std::abs(difference) * g, 0, 255);
    };

    shown->setCurrentIndex(1);
    QCOMPARE(page->Shown().pixel(p),
             qRgb(level(qRed(b) - qRed(a), 8, false), level(qGreen(b) - qGreen(a), 8, false),
                  level(qBlue(b) - qBlue(a), 8, false)));
    gain->setValue(64);
    sign->setChecked(true);
    QCOMPARE(page->Shown().pixel(p),
             qRgb(level(qRed(b) - qRed(a), 64, true), level(qGreen(b) - qGreen(a), 64, true),
                  level(qBlue(b) - qBlue(a), 64, true)));
    shown->setCurrentIndex(2);
    const int dy = PixelYUV(int16_t(qRed(b)), int16_t(qGreen(b)), int16_t(qBlue(b)))[0] -
                   PixelYUV(int16_t(qRed(a)), int16_t(qGreen(a)), int16_t(qBlue(a)))[0];
    const int y = level(dy, 64, true);
    QCOMPARE(page->Shown().pixel(p), qRgb(y, y, y));
    // The page's picture, which Save All saves, is still the result.
    QVERIFY(page->Picture() == result);
    shown->setCurrentIndex(0);
    QVERIFY(page->Shown() == result);

    // A compressed page compares with the picture it was made from.
    Compress(session);
    auto* bar = session.Pages()->widget(1)->findChild<TDifferenceBar*>();
    QVERIFY(bar);
    bar->Shown->setCurrentIndex(1);
    const QImage decoded = session.Form->PagePicture(1)->Picture();
    const QRgb c = decoded.pixel(0, 0), o = original.pixel(0, 0);
    QCOMPARE(session.Form->PagePicture(1)->Shown().pixel(0, 0),
             qRgb(level(qRed(c) - qRed(o), 8, false), level(qGreen(c) - qGreen(o), 8, false),
                  level(qBlue(c) - qBlue(o), 8, false)));

    // The SSIM map: the local SSIM of Y as grey, whose mean over the whole windows is the SSIM
    // of Y of the two pictures (but for the shades' rounding). Gain and sign do not apply. It
    // follows the differences; a compressed page's coder views come after it.
    bar->Shown->setCurrentIndex(5);
    QCOMPARE(bar->Shown->currentText(), QStringLiteral("SSIM map"));
    QVERIFY(!bar->Gain->isEnabled() && !bar->Signed->isEnabled());
    const QImage map = session.Form->PagePicture(1)->Shown();
    QCOMPARE(map.size(), decoded.size());
    double sum = 0.0;
    for (int row = 5; row < map.height() - 5; ++row)
        for (int column = 5; column < map.width() - 5; ++column)
            sum += qGray(map.pixel(column, row)) / 255.0;
    const auto measured = MeasurePicture(
        RgbPictureOf(original), RgbPictureOf(decoded.convertToFormat(QImage::Format_RGB888)));
    QVERIFY(measured && measured->SsimY);
    QVERIFY(std::abs(sum / double((map.width() - 10) * (map.height() - 10)) - *measured->SsimY) <
            0.003);
    // The bar under the page gives the measures of the whole stream's picture.
    const QString details =
        session.Pages()->widget(1)->findChild<QLabel*>("ProgressiveDetails")->text();
    QVERIFY2(details.contains(QStringLiteral("PSNR: YUV ")) &&
                 details.contains(QStringLiteral("; MS-SSIM: Y 0.")),
             qPrintable(details));
}

void ViewerTest::wipeShowsEachPictureOnItsSideOfTheDivider() {
    const QImage own = Pattern({40, 90}, 0), other = Pattern({40, 90}, 1);
    TImage page;
    page.SetPicture(own);
    TImage chosen;
    chosen.SetPicture(other);
    TDifferenceBar bar(&page, QImage());
    bar.SetComparisons(QStringLiteral("A"), {{QStringLiteral("B"), &chosen}});
    bar.CompareWith->setCurrentIndex(1);
    ChooseView(&bar, QStringLiteral("Wipe"));
    QVERIFY(page.Wiped() == other);
    // The page's own picture left of the divider, the chosen one from it on, in blocks of 1 and
    // 3 screen pixels (on a scaled display too); the divider's lines and the names at the top
    // aside.
    const double ratio = page.devicePixelRatioF();
    for (const int block : {1, 3}) {
        page.SetScale(block / ratio);
        page.SetDivider(block == 1 ? 17 : 9);
        const int x0 = page.Divider() * block;
        const QImage shown = page.grab().toImage();
        QCOMPARE(shown.size(), own.size() * block);
        for (int y = int(30 * ratio); y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                // The divider: white on its first column between black ones.
                if (x >= x0 - ratio && x < x0 + 2 * ratio) continue;
                const QImage& side = x < x0 ? own : other;
                QCOMPARE(shown.pixel(x, y), side.pixel(x / block, y / block));
            }
    }
    // A drag that starts on the divider moves it; one elsewhere leaves it to the viewer's pan.
    page.SetScale(2);
    page.SetDivider(10);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QTest::mousePress(&page, Qt::LeftButton, {}, QPoint(21, 50));
    QTest::mouseMove(&page, QPoint(61, 50));
    QTest::mouseRelease(&page, Qt::LeftButton, {}, QPoint(61, 50));
    QCOMPARE(page.Divider(), 31);
    QTest::mousePress(&page, Qt::LeftButton, {}, QPoint(20, 50));
    QTest::mouseMove(&page, QPoint(40, 50));
    QTest::mouseRelease(&page, Qt::LeftButton, {}, QPoint(40, 50));
    QCOMPARE(page.Divider(), 31);
    // Another view drops the wipe.
    ChooseView(&bar, QStringLiteral("Result"));
    QVERIFY(page.Wiped().isNull() && page.Shown() == own);
}

void ViewerTest::flickerSwapsThePicturesInPlace() {
    Session session;
    Show(session, {1024, 768});
    Compress(session);
    auto* bar = session.Pages()->widget(1)->findChild<TDifferenceBar*>();
    TImage* page = session.Form->PagePicture(1);
    const QImage own = page->Picture();
    const QImage& original = session.Find<TImage>("Image1")->Picture();
    ChooseView(bar, QStringLiteral("Flicker"));
    QVERIFY(page->Shown() == own);
    QVERIFY(bar->FlickerButton->isVisible());
    bar->FlickerButton->click();
    QVERIFY(page->Shown() == original);
    QCOMPARE(session.Form->statusBar()->currentMessage(),
             QStringLiteral("Flicker: showing Original"));
    // Space on the page's viewer swaps them back.
    TScrollBox* viewer = session.Form->PageScrollBox(1);
    session.Form->activateWindow();
    viewer->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(session.Form.get()));
    QTest::keyClick(viewer, Qt::Key_Space);
    QVERIFY(page->Shown() == own);
    QVERIFY(session.Form->statusBar()->currentMessage().startsWith(
        QStringLiteral("Flicker: showing 1: ")));
    QVERIFY(page->Picture() == own);
}

void ViewerTest::differencesAreOfThePageChosenToCompareWith() {
    Session session;
    Compress(session);
    session.Find<QLineEdit>("txtBpp")->setText(QStringLiteral("0.25"));
    Compress(session);
    // A transform page has the picture's size too; a chart page is not offered.
    QVERIFY(RunGuarded([&] { session.Find<QPushButton>("btnWavelet4_4")->click(); }));
    session.Form->RateDistortionClick();
    QVERIFY2(session.Errors.isEmpty(), qPrintable(session.Errors.join('\n')));
    QCOMPARE(session.Pages()->count(), 5);
    session.Pages()->setCurrentIndex(2);
    auto* bar = session.Pages()->widget(2)->findChild<TDifferenceBar*>();
    QStringList offered;
    for (int i = 0; i < bar->CompareWith->count(); ++i)
        offered << bar->CompareWith->itemText(i).section(QLatin1Char(':'), 0, 0);
    QCOMPARE(offered, (QStringList{QStringLiteral("Original"), QStringLiteral("0"),
                                   QStringLiteral("1"), QStringLiteral("3")}));

    const QImage first = session.Form->PagePicture(1)->Picture();
    const QImage second = session.Form->PagePicture(2)->Picture();
    QVERIFY(first != second);
    // View > Compare With... asks among the same pages.
    WhenDialogShows([] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QCOMPARE(dialog->comboBoxItems().size(), 4);
        dialog->setTextValue(dialog->comboBoxItems()[2]);
        dialog->accept();
    });
    session.Find<QAction>("CompareWith1")->trigger();
    QCOMPARE(bar->CompareWith->currentIndex(), 2);
    auto expected = [&](DifferencePlanes planes, int gain, bool isSigned) {
        cImage before, after, difference;
        ReadPictureRGB(before, first);
        ReadPictureRGB(after, second);
        DifferenceImage(before, after, {planes, gain, isSigned}, difference);
        return PictureFromImage(difference);
    };
    ChooseView(bar, QStringLiteral("Difference R, G, B"));
    QVERIFY(session.Form->PagePicture(2)->Shown() == expected(DifferencePlanes::RGB, 8, false));
    bar->Signed->setChecked(true);
    ChooseView(bar, QStringLiteral("Difference Y"));
    QVERIFY(session.Form->PagePicture(2)->Shown() == expected(DifferencePlanes::Y, 8, true));
    // The page chosen stays chosen as pages come and go, and back at the original the views
    // are of the original again.
    session.Pages()->setCurrentIndex(4);
    session.Pages()->setCurrentIndex(2);
    QVERIFY(bar->CompareWith->currentText().startsWith(QStringLiteral("1: ")));
    bar->CompareWith->setCurrentIndex(0);
    cImage before, after, difference;
    ReadPictureRGB(before, session.Find<TImage>("Image1")->Picture());
    ReadPictureRGB(after, second);
    DifferenceImage(before, after, {DifferencePlanes::Y, 8, true}, difference);
    QVERIFY(session.Form->PagePicture(2)->Shown() == PictureFromImage(difference));
}

void ViewerTest::errorMapColoursTheErrorsThroughViridis() {
    const QImage original = Pattern({6, 4}, 0), result = Pattern({6, 4}, 2);
    TImage page;
    page.SetPicture(result);
    TDifferenceBar bar(&page, original);
    ChooseView(&bar, QStringLiteral("Error map"));
    QVERIFY(!bar.Gain->isEnabled() && !bar.ErrorPlane->isHidden());
    auto y = [](QRgb c) {
        return PixelYUV(int16_t(qRed(c)), int16_t(qGreen(c)), int16_t(qBlue(c)))[0];
    };
    auto red = [](QRgb c) { return int(qRed(c)); };
    const std::pair<int, std::function<int(QRgb)>> planes[] = {{0, y}, {1, red}};
    for (const auto& [plane, value] : planes) {
        bar.ErrorPlane->setCurrentIndex(plane);
        int max = 0;
        for (int row = 0; row < 4; ++row)
            for (int x = 0; x < 6; ++x)
                max = std::max(
                    max, std::abs(value(result.pixel(x, row)) - value(original.pixel(x, row))));
        QVERIFY(max > 0);
        const QImage map = page.Shown();
        QCOMPARE(map.size(), result.size());
        for (int row = 0; row < 4; ++row)
            for (int x = 0; x < 6; ++x) {
                const int error =
                    std::abs(value(result.pixel(x, row)) - value(original.pixel(x, row)));
                // Stretched: the largest error takes the table's last colour.
                const Rgb8& c = ViridisTable()[size_t((255 * error + max / 2) / max)];
                QCOMPARE(map.pixel(x, row), qRgb(c[0], c[1], c[2]));
            }
        QVERIFY(!bar.ErrorScale->pixmap().isNull());
    }
}

void ViewerTest::coefficientViewNamesTheBandsOfTheChosenPlane() {
    Session session(kData + "rgb9x7_24bit.bmp");
    session.Find<QLineEdit>("txtSteps")->setText(QStringLiteral("3"));
    QVERIFY(RunGuarded([&] { session.Find<QPushButton>("btnDaubechies9_7")->click(); }));
    QVERIFY2(session.Errors.isEmpty(), qPrintable(session.Errors.join('\n')));
    TImage* page = session.Form->PagePicture(1);
    auto* bar = session.Pages()->widget(1)->findChild<TCoefficientBar*>();
    QVERIFY(bar);

    // 9 x 7 over three levels: regions of 9 x 7, 5 x 4 and 3 x 2 split; the low band is 2 x 1.
    const QStringList names{"LL3", "HL3", "LH3", "HH3", "HL2", "LH2", "HH2", "HL1", "LH1", "HH1"};
    QCOMPARE(Names(page->Labels()), names);
    QCOMPARE(page->Labels()[0].Area, QRectF(0, 0, 2, 1));
    QCOMPARE(page->Labels()[4].Area, QRectF(3, 0, 2, 2));
    QCOMPARE(page->Labels()[9].Area, QRectF(5, 4, 4, 3));
    QCOMPARE(bar->BandTable->rowCount(), 0);
    bar->Table->setChecked(true);
    QCOMPARE(bar->BandTable->rowCount(), 10);
    QCOMPARE(bar->BandTable->item(9, 0)->text(), QStringLiteral("HH1"));
    QCOMPARE(bar->BandTable->item(9, 1)->text(), QStringLiteral("4 x 3"));

    // U is 5 samples wide, shown stretched over the 9 pixels: its low band is 1 x 1.
    bar->Plane->setCurrentIndex(1);
    QCOMPARE(page->Labels().size(), 10);
    QCOMPARE(page->Labels()[0].Area, QRectF(0, 0, 9.0 / 5, 1));
    QCOMPARE(bar->BandTable->item(0, 1)->text(), QStringLiteral("1 x 1"));

    // Magnitudes of the plane's coefficients, times the gain.
    cImage yuv;
    ReadPictureYUV(yuv, LoadPicture(kData + "rgb9x7_24bit.bmp"));
    const TransformOutcome outcome = TransformPicture(yuv, 3, 3, "Daubechies 9/7", "check.txt");
    bar->Shown->setCurrentIndex(1);
    bar->Gain->setValue(2);
    QCOMPARE(page->Shown().size(), QSize(5, 7));
    for (int i : {0, 1, 7, 34})
        QCOMPARE(qGray(page->Shown().pixel(i % 5, i / 5)),
                 std::min(255, 2 * std::abs(int(outcome.Coefficients.Plane1[size_t(i)]))));
    bar->Bands->setChecked(false);
    QVERIFY(page->Labels().isEmpty());
    bar->Shown->setCurrentIndex(0);
    QVERIFY(page->Shown() == page->Picture());
}

void ViewerTest::bandTableTellsTheCompactionOfThePlane() {
    Session session(kData + "rgb9x7_24bit.bmp");
    session.Find<QLineEdit>("txtSteps")->setText(QStringLiteral("1"));
    QVERIFY(RunGuarded([&] { session.Find<QPushButton>("btnDaubechies9_7")->click(); }));
    QVERIFY2(session.Errors.isEmpty(), qPrintable(session.Errors.join('\n')));
    auto* bar = session.Pages()->widget(1)->findChild<TCoefficientBar*>();
    QVERIFY(bar);
    QVERIFY(bar->CompactionLabel->isHidden());
    bar->Table->setChecked(true);
    QVERIFY(!bar->CompactionLabel->isHidden());

    // Each plane's figures, from the same coefficients the page was made of.
    cImage yuv;
    ReadPictureYUV(yuv, LoadPicture(kData + "rgb9x7_24bit.bmp"));
    const TransformOutcome outcome = TransformPicture(yuv, 3, 1, "Daubechies 9/7", "check.txt");
    const cImage& planes = outcome.Coefficients;
    for (int plane : {0, 2, 1}) {
        bar->Plane->setCurrentIndex(plane);
        const Compaction expected = PlaneCompaction(
            PlaneBandStatistics(planes.PlanePointer(plane),
                                plane == 0 ? planes.Width : planes.HalfWidth, planes.Height, 1));
        QVERIFY(expected.CodingGain && *expected.CodingGain > 1.0);
        QCOMPARE(bar->CompactionLabel->text(),
                 QStringLiteral("Low band: %1 % of the energy; coding gain %2 (%3 dB)")
                     .arg(100 * expected.LowBandShare, 0, 'f', 2)
                     .arg(*expected.CodingGain, 0, 'f', 2)
                     .arg(10 * std::log10(*expected.CodingGain), 0, 'f', 2));
    }
    // Beside the table, the histogram of the band chosen in it: every coefficient counted.
    QVERIFY(!bar->TablePanel->isHidden());
    bar->Plane->setCurrentIndex(0);
    const std::vector<SubBand> bands = PyramidBands(planes.Width, planes.Height, 1);
    for (int row : {0, 3}) {
        bar->BandTable->setCurrentCell(row, 0);
        const auto* series = qobject_cast<QLineSeries*>(bar->BandHistogram->chart()->series()[0]);
        QVERIFY(series);
        double counted = 0;
        for (const QPointF& point : series->points())
            counted += point.y();
        QCOMPARE(counted, double(bands[size_t(row)].Rect.Area()));
        QVERIFY(bar->BandHistogram->chart()->title().startsWith(
            QString::fromStdString(bands[size_t(row)].Name)));
    }
    bar->Table->setChecked(false);
    QVERIFY(bar->CompactionLabel->isHidden());
    QVERIFY(bar->TablePanel->isHidden());

    // Over three levels the 9 x 7 plane has bands of one sample, which have no variance.
    session.Find<QLineEdit>("txtSteps")->setText(QStringLiteral("3"));
    QVERIFY(RunGuarded([&] { session.Find<QPushButton>("btnDaubechies9_7")->click(); }));
    auto* deeper = session.Pages()->widget(2)->findChild<TCoefficientBar*>();
    QVERIFY(deeper);
    deeper->Table->setChecked(true);
    QVERIFY2(deeper->CompactionLabel->text().endsWith(
                 QStringLiteral("; coding gain n/a (a band has no variance)")),
             qPrintable(deeper->CompactionLabel->text()));
}

void ViewerTest::significanceColoursTellPassesApart() {
    // Twenty passes, every one in a colour of its own and none as dark as a coefficient not yet
    // significant; then the colours come round again.
    const QColor dark = SignificanceColour(-1);
    QVERIFY(dark.lightness() < 40);
    std::set<QRgb> colours;
    for (int pass = 0; pass < 20; ++pass) {
        const QColor colour = SignificanceColour(pass);
        QVERIFY(colour.lightness() > 2 * dark.lightness());
        colours.insert(colour.rgb());
    }
    QCOMPARE(colours.size(), size_t(20));
    QCOMPARE(SignificanceColour(20), SignificanceColour(0));
}

// The Significance and Bit plane views of a compressed page: the coefficients that the prefix
// the slider shows decodes to, as an independent decoder of the page's stream gives them.
void ViewerTest::coderViewsShowTheCoefficientsOfTheCutShown() {
    QTemporaryDir folder;
    const QString name = folder.filePath(QStringLiteral("small.bmp"));
    QImage small(32, 24, QImage::Format_RGB888);
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x)
            small.setPixelColor(x, y,
                                QColor((7 * x + 3 * y * y) % 256, (11 * y + x * x) % 256,
                                       (x > 12 && y > 8 ? 230 : 5 * (x + y)) % 256));
    QVERIFY(small.save(name));
    Session session(name);
    session.Find<QRadioButton>("rbrLen")->click();
    session.Find<QLineEdit>("txtLen")->setText(QStringLiteral("600"));
    Compress(session);
    CompressTarget target;
    target.ByBytes = true;
    target.Bytes = 600;
    const CompressOutcome outcome =
        CompressPicture(RgbPictureOf(LoadPicture(name)), target,
                        session.Path(QStringLiteral("check.bin")).toStdString());
    cPrefixDecoder decoder, tracer;
    const auto length = static_cast<int32_t>(outcome.Stream.size());
    QVERIFY(decoder.Open(outcome.Stream.data(), length) &&
            tracer.Open(outcome.Stream.data(), length));

    QWidget* sheet = session.Pages()->widget(1);
    auto* bar = sheet->findChild<TDifferenceBar*>();
    auto* slider = sheet->findChild<TProgressiveSlider*>();
    QVERIFY(bar && slider);
    TImage* page = session.Form->PagePicture(1);
    QCOMPARE(bar->Shown->count(), 11);
    QVERIFY(bar->CoderPlane->isHidden() && bar->Legend->isHidden());
    bar->Shown->setCurrentIndex(6);
    QCOMPARE(bar->Shown->currentText(), QStringLiteral("Significance"));
    QVERIFY(!bar->CoderPlane->isHidden() && !bar->Legend->isHidden());
    QCOMPARE(bar->CoderPlane->count(), 3);
    QVERIFY(!bar->Gain->isEnabled() && !bar->Signed->isEnabled());

    const auto showCut = [&](int words) {
        slider->Slider()->setValue(words);
        QTRY_VERIFY_WITH_TIMEOUT(!slider->Busy() && slider->ShownWords() == words &&
                                     !bar->CutBusy() && bar->CutWords() == words,
                                 60000);
    };
    QImage earlier;
    for (const int words : {30, 90}) {
        showCut(words);
        CoefficientCut cut;
        QVERIFY(decoder.Coefficients(words, cut));
        QCOMPARE(cut.Planes.size(), size_t(3));
        std::vector<std::vector<int32_t>> latest;
        for (const CutPlane& plane : cut.Planes)
            latest.emplace_back(plane.Bands.size(), 0);
        for (const VisitTrace& visit : tracer.Trace(words))
            latest[size_t(visit.Plane)][size_t(visit.Band)] = visit.Threshold;

        for (const int p : {0, 1}) {
            bar->Shown->setCurrentIndex(6);
            bar->CoderPlane->setCurrentIndex(p);
            const CutPlane& plane = cut.Planes[size_t(p)];
            const QImage view = page->Shown();
            // A chroma plane, half as wide, is stretched over the picture, its bands with it.
            QCOMPARE(view.size(), QSize(plane.Width, plane.Height));
            const double across = p == 0 ? 1.0 : 2.0;
            // Every band that holds coefficients (a small plane has empty ones), in order.
            QList<TImage::Label> framed;
            for (const CutBand& band : plane.Bands) {
                const BandRect& r = band.Rect;
                if (r.Area() > 0)
                    framed.append({QRectF(r.X * across, r.Y, r.Width * across, r.Height),
                                   QString::fromStdString(band.Name)});
            }
            QCOMPARE(page->Labels().size(), framed.size());
            for (qsizetype b = 0; b < framed.size(); ++b) {
                QCOMPARE(page->Labels()[b].Text, framed[b].Text);
                QCOMPARE(page->Labels()[b].Area, framed[b].Area);
            }
            // Each coefficient in the colour of the pass that made it significant, dark before.
            const std::vector<int8_t> passes = SignificancePasses(plane);
            std::set<int> seen;
            for (int y = 0; y < plane.Height; ++y)
                for (int x = 0; x < plane.Width; ++x) {
                    const int pass = passes[size_t(y * plane.Width + x)];
                    seen.insert(pass);
                    QCOMPARE(view.pixel(x, y),
                             pass < 0 ? qRgb(0x18, 0x18, 0x18) : SignificanceColour(pass).rgb());
                }
            QVERIFY(seen.count(-1) == 1);
            if (p == 0) QVERIFY(seen.size() >= 3);
            // The legend has a swatch of each pass seen.
            for (const int pass : seen)
                if (pass >= 0)
                    QVERIFY(bar->Legend->text().contains(
                        QStringLiteral(
                            "background-color:%1\">&nbsp;&nbsp;&nbsp;&nbsp;</span>&nbsp;%2")
                            .arg(SignificanceColour(pass).name())
                            .arg(pass)));
            QVERIFY(bar->Legend->toolTip().contains(QStringLiteral("threshold 64")));
            if (p == 0) {
                QVERIFY(view != earlier);
                earlier = view;
            }

            // Bit plane: bit k of every magnitude, k that of its band's latest visit.
            bar->Shown->setCurrentIndex(7);
            const QImage bits = page->Shown();
            QCOMPARE(bits.size(), view.size());
            int ones = 0;
            for (const CutBand& band : plane.Bands) {
                const int32_t threshold = latest[size_t(p)][size_t(band.Band)];
                const int k = threshold ? int(std::log2(threshold)) : -1;
                for (int y = band.Rect.Y; y < band.Rect.Bottom(); ++y)
                    for (int x = band.Rect.X; x < band.Rect.Right(); ++x) {
                        const int bit =
                            k < 0
                                ? 0
                                : MagnitudeBit(plane.Coefficients[size_t(y * plane.Width + x)], k);
                        ones += bit;
                        QCOMPARE(qGray(bits.pixel(x, y)), bit ? 255 : 0);
                    }
                QVERIFY(band.Rect.Area() == 0 ||
                        Names(page->Labels())
                            .contains(QString::fromStdString(band.Name) +
                                      (threshold ? QStringLiteral(" @%1").arg(threshold)
                                                 : QStringLiteral(" -"))));
            }
            if (p == 0) QVERIFY(ones > 0);
        }
        bar->CoderPlane->setCurrentIndex(0);
    }

    // Back to the result: no view, no frames, no plane choice.
    bar->Shown->setCurrentIndex(0);
    QVERIFY(page->Shown() == page->Picture());
    QVERIFY(page->Labels().isEmpty());
    QVERIFY(bar->CoderPlane->isHidden());
    QVERIFY2(session.Errors.isEmpty(), qPrintable(session.Errors.join('\n')));
}

void ViewerTest::pagesSayWhatTheyWereMadeFrom() {
    Session session;
    const QString picture = session.Path(QStringLiteral("zelp.bmp"));
    QVERIFY(session.Pages()->tabToolTip(0).startsWith(QStringLiteral("Picture: ") + picture));
    Compress(session);
    QCOMPARE(session.Pages()->tabToolTip(1).section(u'\n', 0, 1),
             QStringLiteral("Picture: %1\nTarget: 0,1 bpp (3276 bytes), colour").arg(picture));
    session.Find<QCheckBox>("chkColor")->setChecked(false);
    session.Find<QRadioButton>("rbrLen")->click();
    Compress(session);
    QCOMPARE(session.Pages()->tabToolTip(2).section(u'\n', 1, 1),
             QStringLiteral("Target: 2000 bytes (0.0610 bpp), grey (luma only)"));
    QVERIFY(RunGuarded([&] { session.Find<QPushButton>("btnWavelet4_4")->click(); }));
    QCOMPARE(session.Pages()->tabToolTip(3).section(u'\n', 1, 1),
             QStringLiteral("Filter: Wavelet 4/4, 1 step(s), all three planes"));

    const QColor fresh = session.Pages()->tabBar()->tabTextColor(1);
    session.Pages()->setCurrentIndex(2);
    QVERIFY(RunGuarded([&] { session.Form->OpenPictureFile(kData + "rgb9x7_24bit.bmp"); }));
    // The new picture's round trip is shown; an earlier page is not set against it pixel by
    // pixel.
    QCOMPARE(session.Pages()->currentIndex(), 0);
    session.Pages()->setCurrentIndex(1);
    Show(session, {1024, 768});
    auto* left = session.Find<TImage>("Image1");
    QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), left->mapToGlobal(QPointF(1, 1)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(left, &move);
    QVERIFY2(session.Find<QLabel>("PixelLabel")
                 ->text()
                 .endsWith(QStringLiteral("Page: made from an earlier picture")),
             qPrintable(session.Find<QLabel>("PixelLabel")->text()));
    for (int i = 1; i <= 3; ++i) {
        QVERIFY(session.Pages()->tabToolTip(i).startsWith(
            QStringLiteral("Made from an earlier picture.\nPicture: ") + picture));
        QVERIFY(session.Pages()->tabBar()->tabTextColor(i) != fresh);
    }
    QVERIFY(session.Pages()->tabToolTip(0).startsWith(QStringLiteral("Picture: ") + kData));
    // Captions, and so the names Save All gives, stay as they are.
    QVERIFY(session.Pages()->tabText(1).startsWith(QStringLiteral("[Compressed]: RMSE = ")));
}

// The Rate-Distortion and Stream Map pages, and a page opened from a sweep's point, say in
// their tab tips what they show; a cancelled sweep says so on its tab.
void ViewerTest::chartPagesAndSweepPointsHaveTips() {
    // A guard against a hung sweep, not a measure of speed.
    constexpr int kWorkTimeoutMs = 300000;
    Session session;
    const QString picture = session.Path(QStringLiteral("zelp.bmp"));
    session.Find<QAction>("RateDistortion1")->trigger();
    auto* page = qobject_cast<TRateDistortionPage*>(session.Pages()->currentWidget());
    QVERIFY(page);
    const int sweep = session.Pages()->currentIndex();
    QVERIFY(session.Pages()->tabToolTip(sweep).startsWith(QStringLiteral("Picture: ") + picture));
    QTRY_VERIFY_WITH_TIMEOUT(page->Sweep().Curves.size() > 0 && !page->Sweep().Curves[0].empty(),
                             kWorkTimeoutMs);
    page->Cancel();
    QTRY_VERIFY_WITH_TIMEOUT(page->Done(), kWorkTimeoutMs);
    QCOMPARE(session.Pages()->tabText(sweep), QStringLiteral("[Rate-Distortion, cancelled]"));
    QVERIFY(session.Pages()->tabToolTip(sweep).endsWith(
        QStringLiteral("The sweep was cancelled: the points done so far.")));

    const int32_t words = static_cast<int32_t>(page->Sweep().Curves[0][0].Setting);
    emit page->PointChosen(words);
    const int point = session.Pages()->currentIndex();
    QVERIFY(point != sweep);
    QVERIFY(session.Pages()->tabToolTip(point).contains(
        QStringLiteral("A point of the Rate-Distortion sweep: the first %1 words").arg(words)));
    session.Pages()
        ->currentWidget()
        ->findChild<QPushButton*>(QStringLiteral("btnStreamMap"))
        ->click();
    QVERIFY(session.Pages()
                ->tabToolTip(session.Pages()->currentIndex())
                .startsWith(QStringLiteral("Where the bits of the first %1 words").arg(words)));
}

// Shift and a drag frames a region on the original and the page and measures it as a
// cropped copy of both is measured; Esc clears it.
void ViewerTest::shiftDragMeasuresARegionAndEscClearsIt() {
    Session session;
    Show(session, {1024, 768});
    Compress(session);
    auto* box = session.Find<TScrollBox>("ScrollBox1");
    box->ShowAt(1, {0, 0});
    QWidget* viewport = box->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::ShiftModifier, QPoint(40, 30));
    QMouseEvent drag(QEvent::MouseMove, QPointF(99, 69), viewport->mapToGlobal(QPointF(99, 69)),
                     Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
    QCoreApplication::sendEvent(viewport, &drag);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::ShiftModifier, QPoint(99, 69));
    const QRect region(40, 30, 60, 40);
    QCOMPARE(session.Find<TImage>("Image1")->Region(), region);
    const int page = session.Pages()->currentIndex();
    auto* picture = session.Pages()->widget(page)->findChild<TImage*>();
    QCOMPARE(picture->Region(), region);
    auto* panel = session.Form->findChild<TRegionPanel*>(QStringLiteral("RegionDock"));
    QVERIFY(panel && panel->isVisible());
    const RgbPicture original = RgbPictureOf(session.Find<TImage>("Image1")->Picture());
    const RgbPicture result = RgbPictureOf(picture->Picture());
    const Measure expected =
        MeasurePicture(CropPicture(original, 40, 30, 60, 40), CropPicture(result, 40, 30, 60, 40))
            .value();
    QVERIFY(panel->Shown().Measured);
    QCOMPARE(panel->Shown().Measured->MseRgb, expected.MseRgb);
    QCOMPARE(panel->Shown().Measured->SsimY, expected.SsimY);
    QCOMPARE(panel->Chart()->series().size(), 2);

    QTest::keyClick(session.Form.get(), Qt::Key_Escape);
    QVERIFY(session.Find<TImage>("Image1")->Region().isEmpty());
    QVERIFY(picture->Region().isEmpty());
    QVERIFY(!panel->isVisible());
}

void ViewerTest::keyboardReachesTheCommands() {
    Session session;
    QCOMPARE(session.Find<QMenu>("File1")->title(), QStringLiteral("&File"));
    struct Item {
        const char* name;
        const char* text;
        const char* keys;
    };
    const Item items[] = {{"OpenPicture1", "&Open Picture", "Ctrl+O"},
                          {"Reset1", "&Reset", ""},
                          {"Exit1", "E&xit", "Ctrl+Q"}};
    for (const Item& item : items) {
        auto* action = session.Find<QAction>(item.name);
        QCOMPARE(action->text(), QString::fromLatin1(item.text));
        QCOMPARE(action->shortcut(), QKeySequence(QString::fromLatin1(item.keys)));
    }
    // Enter in either target edit compresses.
    QTest::keyClick(session.Find<QLineEdit>("txtBpp"), Qt::Key_Return);
    QCOMPARE(session.Pages()->count(), 2);
    session.Find<QRadioButton>("rbrLen")->click();
    QTest::keyClick(session.Find<QLineEdit>("txtLen"), Qt::Key_Enter);
    QCOMPARE(session.Pages()->count(), 3);
    QVERIFY2(session.Errors.isEmpty(), qPrintable(session.Errors.join('\n')));
    QCOMPARE(session.Find<QLabel>("LenBppLabel")->text(), QStringLiteral("0.0610 bpp"));
}

void ViewerTest::pictureNamedAtStartOrDroppedOrRecentOpens() {
    Session session;
    auto fileItems = [](TForm1& form) {
        QStringList items;
        for (QAction* action : form.findChild<QMenu*>(QStringLiteral("File1"))->actions())
            items << (action->isSeparator() ? "-" : action->text());
        return items;
    };
    const QString grey = kData + "grey16x16_24bit.bmp";
    {
        TForm1 started(nullptr, QFile::encodeName(grey).toStdString());
        QCOMPARE(started.findChild<TImage*>(QStringLiteral("Image1"))->Picture().size(),
                 QSize(16, 16));
        QCOMPARE(started.findChild<QTabWidget*>(QStringLiteral("PageControl1"))->tabText(0),
                 QStringLiteral("[YUV]: RMSE = 0.00, PSNR = 1000.00"));
        // Started with a picture, nothing is remembered.
        QCOMPARE(fileItems(started),
                 (QStringList{"&Open Picture", "Open &Stream...", "Export &Figure...",
                              "Export Re&port...", "&Reset", "-", "E&xit"}));
    }

    // Dropped on the window.
    QVERIFY(DropOn(*session.Form, QUrl::fromLocalFile(kData + "rgb9x7_24bit.bmp")));
    QVERIFY2(session.Errors.isEmpty(), qPrintable(session.Errors.join('\n')));
    QCOMPARE(session.Find<TImage>("Image1")->Picture().size(), QSize(9, 7));
    QVERIFY(RunGuarded([&] { session.Form->OpenPictureFile(grey); }));
    QCOMPARE(TForm1::RecentPictures(),
             (std::vector<std::string>{
                 QFile::encodeName(QFileInfo(grey).absoluteFilePath()).toStdString(),
                 QFile::encodeName(QFileInfo(kData + "rgb9x7_24bit.bmp").absoluteFilePath())
                     .toStdString()}));
    QCOMPARE(fileItems(*session.Form),
             (QStringList{"&Open Picture", "Open &Stream...", "Export &Figure...",
                          "Export Re&port...", "&Reset", "-", "&1 grey16x16_24bit.bmp",
                          "&2 rgb9x7_24bit.bmp", "-", "E&xit"}));

    // The next run offers them; the start-up picture is still the default one.
    TForm1 next;
    QCOMPARE(next.findChild<TImage*>(QStringLiteral("Image1"))->Picture().size(), QSize(512, 512));
    QCOMPARE(fileItems(next), fileItems(*session.Form));
    next.findChild<QAction*>(QStringLiteral("RecentPicture2"))->trigger();
    QCOMPARE(next.findChild<TImage*>(QStringLiteral("Image1"))->Picture().size(), QSize(9, 7));
    QCOMPARE(
        TForm1::RecentPictures().front(),
        QFile::encodeName(QFileInfo(kData + "rgb9x7_24bit.bmp").absoluteFilePath()).toStdString());
}

void ViewerTest::pictureWhoseNameIsNotUtf8OpensByItsBytes() {
    Session session;
    QTemporaryDir folder;
    const std::string name = QFile::encodeName(folder.path()).toStdString() + "/p\xFF\xFE.bmp";
    std::filesystem::copy_file(QFile::encodeName(kData + "rgb9x7_24bit.bmp").toStdString(), name);
    const auto shows = [](const TForm1& form) {
        return form.findChild<TImage*>(QStringLiteral("Image1"))->Picture().size() == QSize(9, 7);
    };
    {
        // Named at start.
        TForm1 started(nullptr, name);
        QVERIFY(shows(started));
    }

    // Dropped: the URL carries the bytes percent-encoded.
    QVERIFY(DropOn(
        *session.Form,
        QUrl::fromEncoded("file://" + QByteArray::fromStdString(name).toPercentEncoding("/"))));
    QVERIFY2(session.Errors.isEmpty(), qPrintable(session.Errors.join('\n')));
    QVERIFY(shows(*session.Form));
    QCOMPARE(TForm1::RecentPictures(), std::vector<std::string>{name});
    // Its menu item shows the bytes that are not UTF-8 as escapes.
    auto* recent = session.Form->findChild<QAction*>(QStringLiteral("RecentPicture1"));
    QVERIFY(recent);
    QCOMPARE(recent->text(), QStringLiteral("&1 p\\xFF\\xFE.bmp"));

    // Remembered, and opened again from the menu of the next run.
    TForm1 next;
    QVERIFY(!shows(next));
    next.findChild<QAction*>(QStringLiteral("RecentPicture1"))->trigger();
    QVERIFY(shows(next));
}

void ViewerTest::topBandShowsEveryTextWhole() {
    Session session;
    Show(session, {1024, 768});
    // Both size labels filled, the longer figures of each target.
    session.Find<QLineEdit>("txtLen")->setText(QStringLiteral("5000"));
    Compress(session);
    session.Find<QRadioButton>("rbrLen")->click();
    Compress(session);
    QCOMPARE(session.Find<QLabel>("BppLenLabel")->text(), QStringLiteral("3276 bytes"));
    QCOMPARE(session.Find<QLabel>("LenBppLabel")->text(), QStringLiteral("0.1526 bpp"));
    session.Find<QLineEdit>("Edit4")->setText(QStringLiteral("106.666666666667"));

    QList<QWidget*> groups{session.Find("Panel4")};
    for (QGroupBox* box : session.Form->findChildren<QGroupBox*>())
        groups << box;
    for (QWidget* group : groups) {
        const QList<QWidget*> controls = group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (QWidget* control : controls) {
            const QString name = control->objectName();
            // Inside the frame, whose top line runs through the title.
            QVERIFY2(group->rect().contains(control->geometry()) &&
                         control->y() >= group->fontMetrics().height() / 2,
                     qPrintable(name));
            for (QWidget* other : controls)
                QVERIFY2(other == control || !control->geometry().intersects(other->geometry()),
                         qPrintable(name + QStringLiteral(" and ") + other->objectName()));
            // Edits and buttons: the text and its margins; the rest as large as they ask.
            if (auto* edit = qobject_cast<QLineEdit*>(control))
                QVERIFY2(edit->fontMetrics().horizontalAdvance(edit->text()) + 8 <= edit->width(),
                         qPrintable(name));
            else if (auto* button = qobject_cast<QPushButton*>(control))
                QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) + 8 <=
                             button->width(),
                         qPrintable(name));
            else if (!qobject_cast<TUpDown*>(control) && name != QStringLiteral("Bevel1"))
                QVERIFY2(control->sizeHint().width() <= control->width(), qPrintable(name));
        }
    }
    // The right end of the band stays clear of the groups down to the width of a 1920-pixel
    // screen at scale 2.
    for (int width : {1024, 960}) {
        session.Form->resize(width, 540);
        QTRY_COMPARE(session.Find("Panel1")->width(), width);
        for (QWidget* group : groups.mid(1))
            QVERIFY(group->geometry().right() < session.Find("Panel4")->x());
    }
    // The size label of the target not chosen is greyed.
    QVERIFY(session.Find<QLabel>("BppLenLabel")->palette().color(QPalette::WindowText) !=
            session.Find<QLabel>("LenBppLabel")->palette().color(QPalette::WindowText));
}

QTEST_MAIN(ViewerTest)
#include "ViewerTest.moc"
