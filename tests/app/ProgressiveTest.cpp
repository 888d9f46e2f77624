// The Rate-Distortion page, the progressive slider of compressed pages and the stream map view,
// driven through the main window offscreen.
#include "Session.h"
#include "app/PictureControl.h"
#include "app/ProgressiveSlider.h"
#include "app/RateDistortionPage.h"
#include "app/StreamMapView.h"
#include "rd/BdRate.h"
#include "shell/Commands.h"
#include "shell/Picture.h"
#include "tests/FullDisk.h"

#include <QAbstractAxis>
#include <QBarSet>
#include <QChart>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPushButton>
#include <QSlider>
#include <QStackedBarSeries>
#include <QTableWidget>
#include <QValueAxis>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Long work off the GUI thread ends well within this.
constexpr int kWorkTimeoutMs = 300000;

class ProgressiveTest : public QObject {
    Q_OBJECT
  private slots:
    void rateDistortionPageOpensWithThreeCurvesAndTheTarget();
    void rateDistortionPageShowsEverySeriesOfOurs();
    void sliderAtTheWholeLengthShowsThePagesDecodedPicture();
    void streamMapPageHasABarPerBandAndKind();
    void saveAllSavesAChartPageAsDrawn();
};

// Whether an axis ticks at round values: 1, 2, 2.5 or 5 times a power of ten apart.
bool RoundTicks(const QValueAxis* axis) {
    const double step = (axis->max() - axis->min()) / (axis->tickCount() - 1);
    const double mantissa = step / std::pow(10.0, std::floor(std::log10(step)));
    for (const double round : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (std::abs(mantissa - round) < 1e-9) return std::fmod(axis->min() / step, 1.0) == 0.0;
    return false;
}

// The active page's widget of a given kind.
template <typename T> T* ActivePage(const Session& session) {
    return session.Pages()->currentWidget()->findChild<T*>();
}

void ProgressiveTest::rateDistortionPageOpensWithThreeCurvesAndTheTarget() {
    Session session;
    session.Find<QAction>("RateDistortion1")->trigger();
    QCOMPARE(session.Pages()->count(), 2);
    QCOMPARE(session.Pages()->tabText(1), QStringLiteral("[Rate-Distortion]"));
    auto* page = qobject_cast<TRateDistortionPage*>(session.Pages()->widget(1));
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(page->Done(), kWorkTimeoutMs);
    QVERIFY2(page->Sweep().Error.empty(), page->Sweep().Error.c_str());
    QStringList names;
    for (QAbstractSeries* series : page->Chart()->series())
        names << series->name();
    QCOMPARE(names, (QStringList{"Wavelet", "JPEG", "JPEG 2000", "Compress target"}));
    for (Coder coder : {Coder::Wavelet, Coder::Jpeg, Coder::Jpeg2000})
        QVERIFY(page->Curve(coder)->count() > 0);
    QCOMPARE(page->Curve(Coder::Wavelet)->count(), 40);
    // The default target, 0,1 bpp, is marked.
    auto* target = qobject_cast<QLineSeries*>(page->Chart()->series()[3]);
    QCOMPARE(target->count(), 2);
    QCOMPARE(target->at(0).x(), 0.1);
    for (Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
        auto* axis = qobject_cast<QValueAxis*>(page->Chart()->axes(orientation).constFirst());
        QVERIFY(axis);
        QVERIFY2(RoundTicks(axis), qPrintable(QStringLiteral("%1 to %2 in %3 ticks")
                                                  .arg(axis->min())
                                                  .arg(axis->max())
                                                  .arg(axis->tickCount())));
    }

    // The measure and the axis switch; the points go out as CSV, one row each.
    const std::vector<RdPoint>& ours = page->Sweep().Curves[0];
    QCOMPARE(page->Curve(Coder::Wavelet)->at(5).y(), ours[5].Measured.PsnrYuv);
    page->SetPlotted(PlottedMeasure::PsnrRgb);
    page->SetLogBpp(true);
    QCOMPARE(page->Curve(Coder::Wavelet)->at(5).y(), ours[5].Measured.PsnrRgb);
    // In RGB, the ceiling the 4:2:2 round trip sets: the round-trip page's own PSNR.
    auto* ceiling = qobject_cast<QLineSeries*>(page->Chart()->series().last());
    QCOMPARE(ceiling->name(), QStringLiteral("Our 4:2:2 round trip"));
    QCOMPARE(ceiling->count(), 2);
    QCOMPARE(ceiling->at(0).y(),
             RoundTrip(RgbPictureOf(LoadPicture(kDefaultPicture)), "")->Measured->PsnrRgb);
    QVERIFY(ours.back().Measured.PsnrRgb < ceiling->at(0).y());
    QCOMPARE(page->Chart()->axes(Qt::Horizontal).constFirst()->type(),
             QAbstractAxis::AxisTypeLogValue);
    // SSIM as it is and in dB, -10 log10(1 - SSIM).
    page->SetPlotted(PlottedMeasure::SsimY);
    QVERIFY(!page->Chart()->series().contains(ceiling));
    const double ssim = ours[5].Measured.SsimY.value();
    QCOMPARE(page->Curve(Coder::Wavelet)->at(5).y(), ssim);
    page->SetSsimDb(true);
    QCOMPARE(page->Curve(Coder::Wavelet)->at(5).y(), -10.0 * std::log10(1.0 - ssim));
    page->SetPlotted(PlottedMeasure::MsSsimY);
    QVERIFY(page->Curve(Coder::Wavelet)->at(5).y() > 0.0);
    // Under the chart, the BD-rate of our curve against each peer's in the measure plotted.
    page->SetPlotted(PlottedMeasure::PsnrYuv);
    const auto plotted = [&](size_t c) {
        std::vector<BdPoint> points;
        for (const RdPoint& point : page->Sweep().Curves[c])
            if (point.Measured.MseYuv > 0.0) points.push_back({point.Bpp, point.Measured.PsnrYuv});
        return points;
    };
    const BdDelta delta = MeasureBdDelta(plotted(2), plotted(0), BdMethod::Pchip);
    QVERIFY(delta.Error.empty());
    const QString rates = page->findChild<QLabel*>(QStringLiteral("BdRates"))->text();
    QVERIFY2(rates.contains(QStringLiteral("Against JPEG 2000: BD-rate %1%2 %")
                                .arg(delta.Rate > 0 ? QStringLiteral("+") : QString())
                                .arg(delta.Rate, 0, 'f', 1)) &&
                 rates.contains(QStringLiteral("Against JPEG: BD-rate ")),
             qPrintable(rates));
    page->ExportCsv(session.Path(QStringLiteral("rd.csv")));
    QFile csv(session.Path(QStringLiteral("rd.csv")));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = csv.readAll().trimmed().split('\n');
    qsizetype points = 0;
    for (const std::vector<RdPoint>& curve : page->Sweep().Curves)
        points += qsizetype(curve.size());
    QCOMPARE(rows.size(), 1 + points);
    // The picture column names the working picture's file, as wavelet-cli rd does.
    QCOMPARE(
        rows[1].toStdString(),
        RdCsvRow(QFileInfo(QStringLiteral("zelp.bmp")).absoluteFilePath().toStdString(), ours[0]));
    csv.close();
    // On a full disk the table (less than a file's write buffer) is an error, and the earlier
    // file stays.
    const auto written = [&] {
        QFile file(session.Path(QStringLiteral("rd.csv")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray earlier = written();
    QVERIFY(earlier.size() < 16384);
    {
        FullDisk disk(rlim_t(earlier.size() / 2));
        QVERIFY(!RunGuarded([&] { page->ExportCsv(session.Path(QStringLiteral("rd.csv"))); }));
    }
    QCOMPARE(session.Errors.size(), 1);
    QVERIFY2(session.Errors[0].contains(QStringLiteral("rd.csv")) &&
                 session.Errors[0].contains(QString::fromLocal8Bit(std::strerror(EFBIG))),
             qPrintable(session.Errors[0]));
    session.Errors.clear();
    QCOMPARE(written(), earlier);
    QCOMPARE(QDir(session.Path(QString())).entryList({QStringLiteral("rd.csv*")}, QDir::Files),
             QStringList{QStringLiteral("rd.csv")});

    // Add series...: our stream with other settings on the same chart, each compared with the
    // first; settings already drawn are left out, settings the picture cannot take refused.
    page->AddSeries(SettingsCombinations("3-5", "0", "0"));
    QVERIFY(!page->Done());
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, page->AddSeries({CodecSettings{2, 0, 0}}));
    QTRY_VERIFY_WITH_TIMEOUT(page->Done(), kWorkTimeoutMs);
    QCOMPARE(page->AddedSeries(), (std::vector<CodecSettings>{{3, 0, 0}, {4, 0, 0}}));
    QStringList drawn;
    for (QAbstractSeries* series : page->Chart()->series())
        drawn << series->name();
    QVERIFY2(drawn.contains(QStringLiteral("Wavelet L3/S0/P0")) &&
                 drawn.contains(QStringLiteral("Wavelet L4/S0/P0")),
             qPrintable(drawn.join(u',')));
    QCOMPARE(page->Sweep().Curves.size(), size_t(5));
    QCOMPARE(page->Sweep().Curves[3].front().Settings, (CodecSettings{3, 0, 0}));
    QVERIFY(page->findChild<QLabel*>(QStringLiteral("BdRates"))
                ->text()
                .contains(QStringLiteral("Wavelet L4/S0/P0 against Wavelet: BD-rate ")));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, page->AddSeries({CodecSettings{16, 0, 0}}));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, SettingsCombinations("1-x", "0", "0"));

    // Clicking a point of ours opens the picture that compressing at its budget gives.
    const RdPoint& point = page->Sweep().Curves[0][20];
    emit page->PointChosen(static_cast<int32_t>(point.Setting));
    QVERIFY2(session.Errors.isEmpty(), qPrintable(session.Errors.join('\n')));
    QCOMPARE(session.Pages()->count(), 3);
    const RgbPicture picture = RgbPictureOf(LoadPicture(kDefaultPicture));
    CompressTarget budget;
    budget.ByBytes = true;
    budget.Bytes = static_cast<int32_t>(point.Bytes);
    CompressOutcome outcome =
        CompressPicture(picture, budget, session.Path(QStringLiteral("s.bin")).toStdString());
    QCOMPARE(session.Pages()->tabText(2), QString::fromStdString(outcome.Caption));
    QCOMPARE(session.Form->PagePicture(2)->Picture(), PictureFromImage(outcome.Decoded));

    // The Tools menu runs the same command; closing its page while it sweeps stops the sweep.
    session.Find<QAction>("RateDistortion1")->trigger();
    QCOMPARE(session.Pages()->count(), 4);
    QCOMPARE(session.Pages()->tabText(3), QStringLiteral("[Rate-Distortion]"));
    session.Find<QPushButton>("ClosePageBtn")->click();
    QCOMPARE(session.Pages()->count(), 3);
}

// A page asked for two settings: a line for each, named by its settings, in the sweep's order.
void ProgressiveTest::rateDistortionPageShowsEverySeriesOfOurs() {
    QImage small(48, 40, QImage::Format_RGB888);
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x)
            small.setPixelColor(x, y, QColor(5 * x, 6 * y, 2 * (x + y)));
    const auto picture = std::make_shared<const RgbPicture>(RgbPictureOf(small));
    const CodecSettings other{3, 1, 0};
    TRateDistortionPage page(picture, true, 0.5, QStringLiteral("small"), {CodecSettings(), other});
    QTRY_VERIFY_WITH_TIMEOUT(page.Done(), kWorkTimeoutMs);
    QVERIFY2(page.Sweep().Error.empty(), page.Sweep().Error.c_str());
    QStringList names;
    for (QAbstractSeries* series : page.Chart()->series())
        names << series->name();
    QCOMPARE(names,
             (QStringList{"Wavelet", "Wavelet L3/S1/P0", "JPEG", "JPEG 2000", "Compress target"}));
    QCOMPARE(page.Sweep().Curves.size(), size_t(4));
    QCOMPARE(page.Curve(Coder::Wavelet), page.OurCurve(0));
    for (size_t c = 0; c < 2; ++c) {
        const std::vector<RdPoint>& curve = page.Sweep().Curves[c];
        QCOMPARE(page.OurCurve(c)->count(), qsizetype(curve.size()));
        QCOMPARE(page.OurCurve(c)->at(3).y(), curve[3].Measured.PsnrYuv);
    }
    QCOMPARE(page.Sweep().Curves[1][0].Settings, other);
    QCOMPARE(page.Curve(Coder::Jpeg)->count(), qsizetype(page.Sweep().Curves[2].size()));
    QCOMPARE(page.Curve(Coder::Jpeg2000)->count(), qsizetype(page.Sweep().Curves[3].size()));
    const QString rates = page.findChild<QLabel*>(QStringLiteral("BdRates"))->text();
    QVERIFY2(rates.startsWith(QStringLiteral("Our stream, Wavelet (pchip):")), qPrintable(rates));
}

void ProgressiveTest::sliderAtTheWholeLengthShowsThePagesDecodedPicture() {
    Session session;
    session.Find<QPushButton>("btnCompress")->click();
    QCOMPARE(session.Pages()->count(), 2);
    const QString caption = session.Pages()->tabText(1);
    const QImage decoded = session.Form->PagePicture(1)->Picture();
    auto* slider = ActivePage<TProgressiveSlider>(session);
    QVERIFY(slider);
    QCOMPARE(slider->Slider()->value(), slider->Slider()->maximum());

    slider->Slider()->setValue(slider->Slider()->minimum() + 10);
    QTRY_VERIFY_WITH_TIMEOUT(!slider->Busy() && slider->ShownWords() == 14, kWorkTimeoutMs);
    QVERIFY(session.Form->PagePicture(1)->Picture() != decoded);
    QVERIFY(session.Pages()->tabText(1) != caption);

    // Positions given one after the other: the last one is what the page shows.
    for (int words = 20; words < 400; words += 40)
        slider->Slider()->setValue(words);
    slider->Slider()->setValue(slider->Slider()->maximum());
    QTRY_VERIFY_WITH_TIMEOUT(!slider->Busy() && slider->ShownWords() == slider->Slider()->maximum(),
                             kWorkTimeoutMs);
    QCOMPARE(session.Form->PagePicture(1)->Picture(), decoded);
    QCOMPARE(session.Pages()->tabText(1), caption);
    QVERIFY2(session.Errors.isEmpty(), qPrintable(session.Errors.join('\n')));
}

void ProgressiveTest::streamMapPageHasABarPerBandAndKind() {
    Session session;
    session.Find<QPushButton>("btnCompress")->click();
    auto* slider = ActivePage<TProgressiveSlider>(session);
    QVERIFY(slider);
    slider->findChild<QPushButton*>(QStringLiteral("btnStreamMap"))->click();
    QCOMPARE(session.Pages()->count(), 3);
    auto* view = qobject_cast<TStreamMapView*>(session.Pages()->widget(2));
    QVERIFY(view);
    QCOMPARE(view->Bars()->count(), 3);
    const StreamMap map = slider->MapShown();
    QCOMPARE(session.Pages()->tabText(2), QStringLiteral("[Stream Map]: %1 words").arg(map.Words));
    qreal bits = 0;
    for (QBarSet* set : view->Bars()->barSets()) {
        QCOMPARE(set->count(), 48);
        bits += set->sum();
    }
    QCOMPARE(bits,
             qreal(32 * int64_t(map.Words) - map.Word0Bits - map.HeaderBits - map.UnusedBits));

    // The table names every band and gives its bits; the tip of a bar names its band.
    QTableWidget* table = view->Table();
    QCOMPARE(table->rowCount(), 48);
    for (int row = 0; row < 48; ++row) {
        const BandBits& band = map.Bands[size_t(row)];
        QCOMPARE(table->item(row, 0)->text(), QString::fromStdString(BandLabel(band)));
        QCOMPARE(table->item(row, 4)->data(Qt::DisplayRole).toLongLong(), band.Total());
    }
    QVERIFY(view->TipOf(5).startsWith(QString::fromStdString(BandLabel(map.Bands[5]))));
    // Round ticks on the linear scale; the log scale from one bit.
    const auto bitsAxis = [&]() -> QAbstractAxis* {
        const QList<QAbstractAxis*> axes = view->Bars()->attachedAxes();
        for (QAbstractAxis* axis : axes)
            if (axis->orientation() == Qt::Vertical) return axis;
        return nullptr;
    };
    auto* linear = qobject_cast<QValueAxis*>(bitsAxis());
    QVERIFY(linear);
    QVERIFY(RoundTicks(linear));
    view->findChild<QCheckBox*>(QStringLiteral("StreamMapLog"))->setChecked(true);
    auto* log = qobject_cast<QLogValueAxis*>(bitsAxis());
    QVERIFY(log);
    QCOMPARE(log->min(), 1.0);
}

void ProgressiveTest::saveAllSavesAChartPageAsDrawn() {
    Session session;
    session.Find<QPushButton>("btnCompress")->click();
    ActivePage<TProgressiveSlider>(session)
        ->findChild<QPushButton*>(QStringLiteral("btnStreamMap"))
        ->click();
    QCOMPARE(session.Pages()->count(), 3);
    QWidget* chart = session.Pages()->widget(2);
    QDir out(session.Path(QStringLiteral("out")));
    QVERIFY(out.mkpath(QStringLiteral(".")));
    WhenDialogShows([&] {
        session.Form->Browse->SelectFolder(out.path());
        session.Form->Browse->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
    });
    QVERIFY(RunGuarded([&] { session.Form->SaveAllBtnClick(); }));
    QVERIFY2(session.Errors.isEmpty(), qPrintable(session.Errors.join('\n')));
    const QString file = out.filePath(session.Pages()->tabText(2) + QStringLiteral(".bmp"));
    QFile bitmap(file);
    QVERIFY(bitmap.open(QIODevice::ReadOnly));
    // The bitmap header's bits per pixel.
    QCOMPARE(int(bitmap.readAll().at(28)), 24);
    const QImage saved(file);
    QCOMPARE(saved.size(), chart->size());
    QCOMPARE(saved.convertToFormat(QImage::Format_RGB888),
             chart->grab().toImage().convertToFormat(QImage::Format_RGB888));
}

} // namespace

QTEST_MAIN(ProgressiveTest)
#include "ProgressiveTest.moc"
