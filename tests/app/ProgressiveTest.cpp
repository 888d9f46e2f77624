// The Rate-Distortion page, the progressive slider of compressed pages and the stream map view,
// driven through the main window offscreen.
#include "Session.h"
#include "app/PassesPage.h"
#include "app/PictureControl.h"
#include "app/ProgressiveSlider.h"
#include "app/RateDistortionPage.h"
#include "app/StreamMapView.h"
#include "rd/BdRate.h"
#include "shell/Commands.h"
#include "shell/Passes.h"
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
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QValueAxis>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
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
    void passesPageListsTheTraceAndMovesTheSlider();
    void sliderStepsToTheEndsOfVisitsPassesAndBitPlanes();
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

    // Beside the bits each band takes, the entropy of its decoded values, worked out off the GUI
    // thread, and under the table their totals.
    QCOMPARE(table->horizontalHeaderItem(5)->text(), QStringLiteral("Entropy"));
    QTRY_VERIFY_WITH_TIMEOUT(view->EntropyShown(), kWorkTimeoutMs);
    cPrefixDecoder decoder;
    QVERIFY(decoder.Open(slider->Stream()->data(), int32_t(slider->Stream()->size())));
    StreamMap entropy = decoder.Map(map.Words);
    QVERIFY(decoder.AddEntropy(entropy));
    QVERIFY(entropy.EntropyBits > 0.0);
    for (int row = 0; row < 48; ++row)
        QCOMPARE(table->item(row, 5)->data(Qt::DisplayRole).toLongLong(),
                 std::llround(entropy.Bands[size_t(row)].EntropyBits));
    const QString line = view->EntropyLine()->text();
    QVERIFY2(line.startsWith(QStringLiteral("Entropy: %1 bits in all, against the %2 bits the "
                                            "bands take")
                                 .arg(std::llround(entropy.EntropyBits))
                                 .arg(qlonglong(bits))) &&
                 line.contains(QStringLiteral("without an entropy coder")),
             qPrintable(line));
}

void ProgressiveTest::saveAllSavesAChartPageAsDrawn() {
    Session session;
    session.Find<QPushButton>("btnCompress")->click();
    ActivePage<TProgressiveSlider>(session)
        ->findChild<QPushButton*>(QStringLiteral("btnStreamMap"))
        ->click();
    QCOMPARE(session.Pages()->count(), 3);
    QWidget* chart = session.Pages()->widget(2);
    // A chart page is saved as it is drawn at that moment: the entropy worked out in the
    // background must be on it before the two are compared.
    auto* map = qobject_cast<TStreamMapView*>(chart);
    QVERIFY(map);
    QTRY_VERIFY_WITH_TIMEOUT(map->EntropyShown(), kWorkTimeoutMs);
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

// The trace of a stream as a reader of `wavelet-cli trace` finds it.
std::vector<VisitTrace> TraceOf(const std::vector<uint32_t>& stream) {
    cPrefixDecoder decoder;
    if (!decoder.Open(stream.data(), int32_t(stream.size()))) return {};
    return decoder.Trace(decoder.Length());
}

// A visit's cells in the Passes table, column by column.
QStringList CellsOf(const VisitTrace& visit) {
    return {QString::number(visit.Pass),
            QString::fromStdString(visit.BandName),
            QStringLiteral("YUV").mid(visit.Plane, 1),
            QString::number(visit.Threshold),
            QString::number(visit.StartBit),
            QString::number(visit.Bits),
            QString::number(visit.RefinementBits),
            QString::number(visit.FlagBits),
            visit.K < 0 ? QString() : QString::number(visit.K),
            QString::number(visit.RunBits),
            QString::number(visit.SignificantBefore),
            QString::number(visit.InsignificantBefore),
            QString::number(visit.NewlySignificant)};
}

QStringList RowOf(const QTableView* table, int row) {
    QStringList cells;
    for (int column = 0; column < table->model()->columnCount(); ++column)
        cells << table->model()->index(row, column).data().toString();
    return cells;
}

void ProgressiveTest::passesPageListsTheTraceAndMovesTheSlider() {
    Session session;
    session.Find<QPushButton>("btnCompress")->click();
    auto* slider = ActivePage<TProgressiveSlider>(session);
    QVERIFY(slider);
    const std::vector<VisitTrace> trace = TraceOf(*slider->Stream());
    QVERIFY(trace.size() > 100);
    slider->findChild<QPushButton*>(QStringLiteral("btnPasses"))->click();
    QCOMPARE(session.Pages()->count(), 3);
    QCOMPARE(session.Pages()->tabText(2), QStringLiteral("[Passes]: %1 visits").arg(trace.size()));
    auto* page = qobject_cast<TPassesPage*>(session.Pages()->widget(2));
    QVERIFY(page);
    QTableView* table = page->Table();
    QCOMPARE(table->objectName(), QStringLiteral("PassesTable"));

    // A row a visit, in the stream's order, with the visit's fields.
    QCOMPARE(table->model()->rowCount(), int(trace.size()));
    for (int row = 0; row < int(trace.size()); ++row)
        QCOMPARE(RowOf(table, row), CellsOf(trace[size_t(row)]));

    // The chart: each pass's bits stacked by plane and kind, all the visits' bits in all.
    QCOMPARE(page->Bars()->count(), 9);
    qreal bits = 0;
    int64_t traced = 0;
    for (const QBarSet* set : page->Bars()->barSets()) {
        QCOMPARE(set->count(), trace.back().Pass + 1);
        bits += set->sum();
    }
    for (const VisitTrace& visit : trace)
        traced += visit.Bits;
    QCOMPARE(bits, qreal(traced));
    int64_t lastPass = 0;
    for (const VisitTrace& visit : trace)
        if (visit.Pass == trace.back().Pass) lastPass += visit.Bits;
    const QStringList tip = page->TipOf(trace.back().Pass).split(u'\n');
    QCOMPARE(tip.size(), 11);
    QCOMPARE(tip.front(), QStringLiteral("Pass %1").arg(trace.back().Pass));
    QCOMPARE(tip.back(), QStringLiteral("Total: %1 bits").arg(lastPass));
    auto* bitsAxis = qobject_cast<QValueAxis*>(page->Chart()->axes(Qt::Vertical).constFirst());
    QVERIFY(bitsAxis);
    QVERIFY(RoundTicks(bitsAxis));

    // Sorted by a column, the rows keep their visits; the band sorts by its place in the layout.
    const struct {
        int column;
        Qt::SortOrder order;
        std::function<qlonglong(const VisitTrace&)> key;
    } sorts[] = {
        {5, Qt::DescendingOrder, [](const VisitTrace& v) { return -v.Bits; }},
        {1, Qt::AscendingOrder, [](const VisitTrace& v) { return qlonglong(v.Band); }},
        {8, Qt::AscendingOrder, [](const VisitTrace& v) { return qlonglong(v.K); }},
        {12, Qt::DescendingOrder, [](const VisitTrace& v) { return -v.NewlySignificant; }},
    };
    for (const auto& sort : sorts) {
        table->sortByColumn(sort.column, sort.order);
        for (int row = 0; row < int(trace.size()); ++row) {
            QCOMPARE(RowOf(table, row), CellsOf(page->VisitAt(row)));
            if (row > 0) QVERIFY(sort.key(page->VisitAt(row - 1)) <= sort.key(page->VisitAt(row)));
        }
    }

    // Selecting a visit shows its page's picture up to the end of that visit.
    for (const int row : {7, 0, int(trace.size()) - 1}) {
        table->selectRow(row);
        const int32_t words = page->VisitAt(row).WholeWords;
        QCOMPARE(slider->Slider()->value(), words);
        QTRY_VERIFY_WITH_TIMEOUT(!slider->Busy() && slider->ShownWords() == words, kWorkTimeoutMs);
    }
    CompressTarget target;
    target.ByBytes = true;
    target.Bytes = 4 * page->VisitAt(7).WholeWords;
    table->selectRow(7);
    QTRY_VERIFY_WITH_TIMEOUT(!slider->Busy() && slider->ShownWords() == target.Bytes / 4,
                             kWorkTimeoutMs);
    const CompressOutcome cut =
        CompressPicture(RgbPictureOf(LoadPicture(kDefaultPicture)), target,
                        session.Path(QStringLiteral("cut.bin")).toStdString());
    QCOMPARE(session.Form->PagePicture(1)->Picture(), PictureFromImage(cut.Decoded));
    // The slider's line gives the measures of what the page shows.
    const QString details = session.Pages()
                                ->widget(1)
                                ->findChild<QLabel*>(QStringLiteral("ProgressiveDetails"))
                                ->text();
    QVERIFY2(details.startsWith(QStringLiteral("%1 bytes, ").arg(target.Bytes)) &&
                 details.endsWith(u'\n' + QString::fromStdString(cut.Figures)),
             qPrintable(details));

    // The trace as CSV, in the stream's order, with the keys of wavelet-cli trace --json.
    const QString csv = session.Path(QStringLiteral("passes.csv"));
    QVERIFY(RunGuarded([&] { page->ExportCsv(csv); }));
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1 + int(trace.size()));
    QCOMPARE(lines[0], QStringLiteral("pass,band,band_name,plane,threshold,start_bit,bits,"
                                      "refinement_bits,flag_bits,k,run_bits,significant_before,"
                                      "insignificant_before,newly_significant"));
    for (size_t i = 0; i < trace.size(); ++i) {
        QStringList cells = lines[qsizetype(i) + 1].split(u',');
        QCOMPARE(cells.size(), 14);
        QCOMPARE(cells.takeAt(1).toInt(), trace[i].Band);
        QCOMPARE(cells, CellsOf(trace[i]));
    }
    const QString nowhere = session.Path(QStringLiteral("missing/passes.csv"));
    QVERIFY(!RunGuarded([&] { page->ExportCsv(nowhere); }));
    QCOMPARE(session.Errors.size(), 1);
    QVERIFY2(session.Errors[0].contains(nowhere), qPrintable(session.Errors[0]));
    session.Errors.clear();

    // With its page closed, selecting a visit moves nothing and says why.
    session.Pages()->setCurrentIndex(1);
    session.Find<QPushButton>("ClosePageBtn")->click();
    QCOMPARE(session.Pages()->count(), 2);
    table->selectRow(3);
    QCOMPARE(page->findChild<QLabel*>(QStringLiteral("PassesHint"))->text(),
             QStringLiteral("The page this trace was opened from is closed."));
    QVERIFY(session.Errors.isEmpty());
}

// Whether visit i of the trace ends a unit: every visit ends one; the last of its pass ends a
// pass; the last at its threshold ends a bit plane.
bool EndsUnit(const std::vector<VisitTrace>& trace, size_t i, StepUnit unit) {
    if (unit == StepUnit::Visit) return true;
    const auto later = trace.begin() + qsizetype(i) + 1;
    if (unit == StepUnit::Pass) return later == trace.end() || later->Pass != trace[i].Pass;
    return std::none_of(later, trace.end(), [&](const VisitTrace& visit) {
        return visit.Threshold == trace[i].Threshold;
    });
}

// On a small picture coded with its chroma a bit plane later, whose bands' thresholds interleave:
// the buttons step forward through every end of a visit, pass or bit plane and their keys back.
void ProgressiveTest::sliderStepsToTheEndsOfVisitsPassesAndBitPlanes() {
    QImage small(40, 24, QImage::Format_RGB888);
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x)
            small.setPixelColor(x, y, QColor((7 * x + 3 * y) % 256, (x * y) % 256, 9 * y));
    QTemporaryDir folder;
    CompressTarget target;
    target.ByBytes = true;
    target.Bytes = 600;
    target.Settings = {3, 1, 0};
    CompressOutcome outcome = CompressPicture(
        RgbPictureOf(small), target, folder.filePath(QStringLiteral("s.bin")).toStdString());
    const std::vector<VisitTrace> trace = TraceOf(outcome.Stream);
    TImage picture;
    TProgressiveSlider slider(std::move(outcome.Stream), nullptr, &picture);
    slider.show();
    slider.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&slider));
    const int32_t words = slider.Slider()->maximum();
    QVERIFY(slider.Slider()->toolTip().startsWith(
        QStringLiteral("%1 of %1 bytes decoded (%2 of %2 words)").arg(4 * words).arg(words)));

    const struct {
        StepUnit unit;
        const char* name;
        Qt::KeyboardModifiers keys;
    } units[] = {
        {StepUnit::Visit, "Visit", Qt::ControlModifier},
        {StepUnit::Pass, "Pass", Qt::ControlModifier | Qt::ShiftModifier},
        {StepUnit::BitPlane, "Plane", Qt::AltModifier},
    };
    for (const auto& unit : units) {
        auto* next = slider.findChild<QToolButton*>(QStringLiteral("btnNext%1").arg(unit.name));
        auto* previous = slider.findChild<QToolButton*>(QStringLiteral("btnPrev%1").arg(unit.name));
        QVERIFY(next && previous);
        QVERIFY(next->toolTip().contains(QKeySequence(QKeyCombination(unit.keys, Qt::Key_Right))
                                             .toString(QKeySequence::NativeText)));
        std::set<int32_t> ends;
        for (size_t i = 0; i < trace.size(); ++i)
            if (EndsUnit(trace, i, unit.unit)) ends.insert(trace[i].WholeWords);
        QVERIFY(ends.size() > 3);

        // Forward through every end after the start, then back through every one before the last.
        slider.Slider()->setValue(slider.Slider()->minimum());
        std::vector<int32_t> forward;
        for (next->click(); forward.empty() || slider.Slider()->value() != forward.back();
             next->click())
            forward.push_back(slider.Slider()->value());
        QCOMPARE(forward,
                 std::vector<int32_t>(ends.upper_bound(slider.Slider()->minimum()), ends.end()));
        std::vector<int32_t> back;
        for (QTest::keyClick(slider.Slider(), Qt::Key_Left, unit.keys);
             back.empty() || slider.Slider()->value() != back.back();
             QTest::keyClick(slider.Slider(), Qt::Key_Left, unit.keys))
            back.push_back(slider.Slider()->value());
        QCOMPARE(back, std::vector<int32_t>(std::next(ends.rbegin()), ends.rend()));
        previous->click();
        QCOMPARE(slider.Slider()->value(), *ends.begin());
    }
    QTRY_VERIFY_WITH_TIMEOUT(!slider.Busy(), kWorkTimeoutMs);
}

} // namespace

QTEST_MAIN(ProgressiveTest)
#include "ProgressiveTest.moc"
