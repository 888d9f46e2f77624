// The Rate-Distortion page: the sweep off the GUI thread, its chart and its CSV.
#include "app/RateDistortionPage.h"

#include "app/Bridge.h"
#include "app/Platform.h"
#include "rd/BdRate.h"
#include "shell/Commands.h"
#include "shell/OutputFile.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPen>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>

namespace {

// The two SSIM measures are fractions up to 1 and can be drawn as they are or in dB; the PSNR
// measures are always in dB.
bool IsSsim(PlottedMeasure measure) {
    return measure == PlottedMeasure::SsimY || measure == PlottedMeasure::MsSsimY;
}

} // namespace

// The page draws one curve per settings series, then JPEG's, then JPEG 2000's, and starts the
// first sweep at once. cancel_ is a shared atomic because the worker holds its own copy of the
// pointer. Export, Add series and the SSIM dB box stay disabled until they apply.
TRateDistortionPage::TRateDistortionPage(std::shared_ptr<const RgbPicture> picture, bool color,
                                         double targetBpp, const QString& name,
                                         const std::vector<CodecSettings>& settings,
                                         QWidget* parent)
    : QWidget(parent), name_(name), targetBpp_(targetBpp), settings_(settings),
      picture_(std::move(picture)), color_(color),
      cancel_(std::make_shared<std::atomic<bool>>(false)), progress_(new QProgressBar),
      cancelButton_(new QPushButton(QStringLiteral("Cancel"))), status_(new QLabel),
      bdRates_(new QLabel), measure_(new QComboBox),
      ssimDbBox_(new QCheckBox(QStringLiteral("SSIM in dB"))),
      logAxis_(new QCheckBox(QStringLiteral("Log bpp"))),
      export_(new QPushButton(QStringLiteral("Export CSV..."))),
      addSeries_(new QPushButton(QStringLiteral("Add series..."))), view_(new QChartView),
      chart_(new QChart), target_(new QLineSeries), ceiling_(new QLineSeries),
      redraw_(new QTimer(this)) {
    setObjectName(QStringLiteral("RateDistortionPage"));
    progress_->setAccessibleName(QStringLiteral("Sweep progress"));
    measure_->setObjectName(QStringLiteral("RdMeasure"));
    // The item order must follow PlottedMeasure's order: the combo's index is cast to the enum in
    // the lambda below, and back again in SetPlotted and PlottedName.
    measure_->addItems({QStringLiteral("PSNR in YUV"), QStringLiteral("PSNR in RGB"),
                        QStringLiteral("PSNR on Y"), QStringLiteral("SSIM on Y"),
                        QStringLiteral("MS-SSIM on Y")});
    ssimDbBox_->setObjectName(QStringLiteral("RdSsimDb"));
    ssimDbBox_->setToolTip(QStringLiteral("-10 log10(1 - SSIM): the losses near 1 spread out"));
    ssimDbBox_->setEnabled(false);
    export_->setEnabled(false);
    addSeries_->setObjectName(QStringLiteral("RdAddSeries"));
    addSeries_->setToolTip(QStringLiteral(
        "Our stream with other settings on the same chart (Levels 1 to 8 in one go)"));
    addSeries_->setEnabled(false);
    // Two short rows, so that the page fits the narrow pane it may open in.
    auto* work = new QHBoxLayout;
    work->addWidget(progress_, 1);
    work->addWidget(cancelButton_);
    auto* switches = new QHBoxLayout;
    for (QWidget* widget : {static_cast<QWidget*>(measure_), static_cast<QWidget*>(ssimDbBox_),
                            static_cast<QWidget*>(logAxis_), static_cast<QWidget*>(export_),
                            static_cast<QWidget*>(addSeries_)})
        switches->addWidget(widget);
    switches->addStretch();
    status_->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(work);
    layout->addWidget(status_);
    layout->addLayout(switches);
    layout->addWidget(view_, 1);
    bdRates_->setObjectName(QStringLiteral("BdRates"));
    bdRates_->setWordWrap(true);
    bdRates_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bdRates_->setToolTip(QStringLiteral(
        "Bjøntegaard delta rate: how many more bits our stream needs than the other coder for "
        "the same quality, averaged over the qualities both curves reach (curves drawn by "
        "monotone cubic interpolation, pchip)"));
    layout->addWidget(bdRates_);

    // The chart takes the room the page has, and asks for no more.
    view_->setMinimumSize(160, 120);
    view_->setChart(chart_);
    view_->setRenderHint(QPainter::Antialiasing);
    chart_->setTitle(QStringLiteral("The measure against bits per pixel"));
    // curves_ holds the settings series from index 0, then the two peers, then any series added
    // later. sweep_.Curves uses the same indices, and each AddCurve is given its own position so
    // that hovering finds its points.
    for (const CodecSettings& series : settings_)
        AddCurve(curves_.size(), QString::fromStdString(SeriesTitle(Coder::Wavelet, series)));
    for (Coder peer : {Coder::Jpeg, Coder::Jpeg2000})
        AddCurve(curves_.size(), QString::fromLatin1(CoderTitle(peer)));
    // Only the first series' stream is kept to decode a point from.
    connect(curves_[0], &QLineSeries::clicked, this, [this](const QPointF& at) {
        // A click on the first curve finds its point nearest in bpp and emits that point's
        // Setting; on a curve with no points nothing is emitted.
        if (const RdPoint* point = Nearest(0, at))
            emit PointChosen(static_cast<int32_t>(point->Setting));
    });
    target_->setName(QStringLiteral("Compress target"));
    chart_->addSeries(target_);
    // The ceiling is parented to the page rather than added to the chart; Replot adds it only
    // while PSNR in RGB is plotted and takes it off otherwise.
    ceiling_->setParent(this);
    ceiling_->setName(QStringLiteral("Our 4:2:2 round trip"));
    ceiling_->setPen(QPen(Qt::gray, 1.5, Qt::DashLine));
    // A single-shot 150 ms timer batches redraws, so points that arrive close together cost one
    // Replot.
    redraw_->setSingleShot(true);
    redraw_->setInterval(150);
    connect(redraw_, &QTimer::timeout, this, &TRateDistortionPage::Replot);

    connect(cancelButton_, &QPushButton::clicked, this, &TRateDistortionPage::Cancel);
    connect(measure_, &QComboBox::currentIndexChanged, this,
            [this](int index) { SetPlotted(static_cast<PlottedMeasure>(index)); });
    connect(ssimDbBox_, &QCheckBox::toggled, this, &TRateDistortionPage::SetSsimDb);
    connect(logAxis_, &QCheckBox::toggled, this, &TRateDistortionPage::SetLogBpp);
    connect(export_, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export the points"),
                                                          QStringLiteral("rate-distortion.csv"),
                                                          QStringLiteral("CSV files (*.csv)"));
        if (!path.isEmpty()) RunGuarded([&] { ExportCsv(path); });
    });
    connect(addSeries_, &QPushButton::clicked, this, &TRateDistortionPage::AskForSeries);
    // SweepEnded runs on the GUI thread after the worker returns, for the first sweep and for
    // added ones alike.
    connect(&watcher_, &QFutureWatcher<RdSweep>::finished, this, &TRateDistortionPage::SweepEnded);

    // The first sweep draws into curves from index 0, so its result replaces sweep_ as a whole in
    // SweepEnded. The peer flags stay at RdOptions' defaults.
    RdOptions options;
    options.Color = color;
    options.Settings = settings_;
    StartSweep(options, 0);
    // This first draw shows the axes and the target line before any point has arrived.
    Replot();
}

// firstCurve is the index in curves_ of this sweep's first curve. The sweep numbers its curves
// from 0, so both OnPoint and SweepEnded add this offset.
void TRateDistortionPage::StartSweep(RdOptions options, size_t firstCurve) {
    addingAt_ = firstCurve;
    // The curves grow on the chart as their points are measured, each kept in order of size
    // (the peers' points come in any order).
    options.OnPoint = [this, firstCurve](size_t curve, const RdPoint& point) {
        // OnPoint is called from worker threads. It only copies the point into a queued call, so
        // sweep_ is changed on the GUI thread alone.
        QMetaObject::invokeMethod(
            this,
            [this, at = firstCurve + curve, point] {
                // The curve's vector is created if this point is the first one to arrive for it.
                if (sweep_.Curves.size() <= at) sweep_.Curves.resize(at + 1);
                std::vector<RdPoint>& points = sweep_.Curves[at];
                // upper_bound on Bytes keeps each curve sorted by size, with equal sizes in order
                // of arrival; points of 500, 200 and 900 bytes end up as 200, 500, 900.
                points.insert(std::upper_bound(points.begin(), points.end(), point,
                                               [](const RdPoint& a, const RdPoint& b) {
                                                   return a.Bytes < b.Bytes;
                                               }),
                              point);
                // The timer is started only when idle and not restarted, so a steady flow of
                // points still redraws every 150 ms instead of postponing the redraw.
                if (!redraw_->isActive()) redraw_->start();
            },
            Qt::QueuedConnection);
    };
    // hardware_concurrency may return 0; the sweep is given at least one thread.
    options.Threads = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
    done_ = false;
    // The flag is cleared before the worker starts, so a Cancel of an earlier sweep does not stop
    // this one.
    cancel_->store(false);
    progress_->setValue(0);
    progress_->show();
    cancelButton_->show();
    addSeries_->setEnabled(false);
    status_->setText(QStringLiteral("Sweeping..."));
    // The worker gets its own copies of the options, the picture pointer and the cancel flag. It
    // still captures `this` for progress reports, which the destructor's wait keeps valid.
    watcher_.setFuture(QtConcurrent::run([this, options, picture = picture_, cancel = cancel_] {
        return SweepRateDistortion(*picture, options, [this, cancel](int32_t done, int32_t total) {
            QMetaObject::invokeMethod(
                this,
                [this, done, total] {
                    progress_->setMaximum(total);
                    progress_->setValue(done);
                },
                Qt::QueuedConnection);
            // Returning false tells the sweep to stop: the worker sees a Cancel at its next
            // progress report.
            return !cancel->load();
        });
    }));
}

// Creates a curve on the chart and appends it to curves_. `index` is where the curve sits in
// curves_ and in sweep_.Curves; the hover handler captures it with the title to find and label the
// point.
QLineSeries* TRateDistortionPage::AddCurve(size_t index, const QString& title) {
    auto* curve = new QLineSeries;
    curve->setName(title);
    curve->setPointsVisible(true);
    chart_->addSeries(curve);
    curves_.push_back(curve);
    connect(
        curve, &QLineSeries::hovered, this, [this, index, title](const QPointF& at, bool state) {
            // A hover with state false means the pointer left the curve, and the tip is hidden.
            const RdPoint* point = state ? Nearest(index, at) : nullptr;
            if (!point) return QToolTip::hideText();
            QToolTip::showText(QCursor::pos(), QStringLiteral("%1: %2 bytes, %3 bpp\n%4")
                                                   .arg(title)
                                                   .arg(point->Bytes)
                                                   .arg(point->Bpp, 0, 'f', 4)
                                                   .arg(TipText(MeasureLines(point->Measured))));
        });
    return curve;
}

// Our stream's curve is curves_[0]; the peers' curves follow the settings series, placed by their
// Coder value.
QLineSeries* TRateDistortionPage::Curve(Coder coder) const {
    return coder == Coder::Wavelet ? curves_[0] : curves_[settings_.size() + size_t(coder) - 1];
}

// Cancel comes first so the worker stops at its next progress report; the wait follows because the
// worker calls back into this page.
TRateDistortionPage::~TRateDistortionPage() {
    Cancel();
    watcher_.waitForFinished();
}

void TRateDistortionPage::Cancel() {
    // Only sets the flag: the sweep stops when the worker next checks, and SweepEnded does the
    // rest on the GUI thread.
    cancel_->store(true);
}

void TRateDistortionPage::SweepEnded() {
    // Error and Cancelled are copied before `result` may be moved into sweep_.
    RdSweep result = watcher_.result();
    const std::string error = result.Error;
    const bool cancelled = result.Cancelled;
    // The first sweep replaces sweep_. An added sweep copies only its curves, starting at
    // addingAt_, into curves that already exist.
    if (addingAt_ == 0) {
        sweep_ = std::move(result);
    } else {
        // Added series follow every curve drawn so far, the peers' included even when the
        // first sweep ended before they were measured.
        sweep_.Curves.resize(curves_.size());
        // The bound on curves_.size() keeps the copy inside the curves that are drawn.
        for (size_t i = 0; i < result.Curves.size() && addingAt_ + i < curves_.size(); ++i)
            sweep_.Curves[addingAt_ + i] = std::move(result.Curves[i]);
    }
    done_ = true;
    // A pending redraw is dropped because the Replot below draws the final state.
    redraw_->stop();
    progress_->hide();
    cancelButton_->hide();
    // This reads sweep_.Error, which an added sweep does not change, since only its curves are
    // copied.
    export_->setEnabled(sweep_.Error.empty());
    addSeries_->setEnabled(sweep_.Error.empty());
    // The note concerns the first series' last point only: it is lossy (MSE above 0) and below
    // 99.9% of RdOptions' default ToBpp. With a ToBpp of 8, that means under 7.992 bpp.
    QString note;
    // A stream that did not fill its 8 bpp ended because it had nothing more to send.
    if (!sweep_.Curves.empty() && !sweep_.Curves[0].empty() &&
        sweep_.Curves[0].back().Measured.MseYuv > 0.0 &&
        sweep_.Curves[0].back().Bpp < 0.999 * RdOptions().ToBpp) {
        const RdPoint& last = sweep_.Curves[0].back();
        note = QStringLiteral("Our curve ends at %1 dB (PSNR in YUV), %2 bpp, short of lossless: "
                              "the coder halves the samples and codes 7 bit planes of their "
                              "coefficients, so what lies below those is never sent.")
                   .arg(last.Measured.PsnrYuv, 0, 'f', 2)
                   .arg(last.Bpp, 0, 'f', 2);
    }
    // An error takes precedence, then a cancellation, then the note. An empty note clears the
    // "Sweeping..." text.
    status_->setText(!error.empty() ? QString::fromStdString(error)
                     : cancelled    ? QStringLiteral("Cancelled: the points done so far.")
                                    : note);
    Replot();
    // Finished is emitted after Replot, so listeners see the chart already drawn.
    emit Finished();
}

// Throws while a sweep runs. Series already drawn, already added or repeated in the request are
// skipped. The first invalid series throws before any curve is added, so an error leaves the page
// as it was.
void TRateDistortionPage::AddSeries(const std::vector<CodecSettings>& settings) {
    if (!done_) throw std::runtime_error("A sweep is still running: add series once it ends.");
    std::vector<CodecSettings> fresh;
    for (const CodecSettings& series : settings) {
        const bool drawn =
            std::find(settings_.begin(), settings_.end(), series) != settings_.end() ||
            std::find(added_.begin(), added_.end(), series) != added_.end() ||
            std::find(fresh.begin(), fresh.end(), series) != fresh.end();
        if (drawn) continue;
        const SettingsLayout layout =
            DescribeSettings(series, color_, picture_->Width, picture_->Height);
        if (!layout.Valid) throw std::runtime_error(SettingsText(series) + ": " + layout.Text);
        fresh.push_back(series);
    }
    // With nothing new there is no sweep; the buttons keep their state.
    if (fresh.empty()) return;
    // The added curves are drawn as their points come, after every curve drawn so far.
    const size_t first = curves_.size();
    // The new curves' first index is the old curves_.size(), which is passed to StartSweep as its
    // offset.
    for (const CodecSettings& series : fresh) {
        AddCurve(curves_.size(), QString::fromStdString(SeriesTitle(Coder::Wavelet, series)));
        added_.push_back(series);
    }
    RdOptions options;
    options.Color = color_;
    options.Settings = fresh;
    // The peers were measured by the first sweep and are not measured again.
    options.Jpeg = false;
    options.Jpeg2000 = false;
    StartSweep(options, first);
}

void TRateDistortionPage::AskForSeries() {
    // The dialog is window-modal but open() does not block; WA_DeleteOnClose deletes it after it
    // closes. The accepted handler reads the line edits before that happens.
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("AddSeriesDialog"));
    dialog->setWindowTitle(QStringLiteral("Add Series"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* levels = new QLineEdit(QStringLiteral("1-8"), dialog);
    auto* shifts = new QLineEdit(QStringLiteral("0"), dialog);
    auto* partitions = new QLineEdit(QStringLiteral("0"), dialog);
    levels->setObjectName(QStringLiteral("SeriesLevels"));
    shifts->setObjectName(QStringLiteral("SeriesShifts"));
    partitions->setObjectName(QStringLiteral("SeriesPartitions"));
    auto* form = new QFormLayout(dialog);
    form->addRow(new QLabel(QStringLiteral("A series of our stream for every combination; whole "
                                           "numbers and ranges such as 1-8,10."),
                            dialog));
    form->addRow(QStringLiteral("&Levels:"), levels);
    form->addRow(QStringLiteral("&Chroma shifts:"), shifts);
    form->addRow(QStringLiteral("&Partitions:"), partitions);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(dialog, &QDialog::accepted, this, [this, levels, shifts, partitions] {
        // Parse errors, invalid settings and a running sweep all come back as exceptions, which
        // RunGuarded shows as a message; the dialog has closed by then.
        RunGuarded([&] {
            AddSeries(SettingsCombinations(levels->text().toStdString(),
                                           shifts->text().toStdString(),
                                           partitions->text().toStdString()));
        });
    });
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
}

// Returns no value for points that are not drawn: lossless points when PSNR is plotted, and an
// SSIM of 1 in dB. A missing SSIM also gives no value.
std::optional<double> TRateDistortionPage::Plotted(const RdPoint& point) const {
    const Measure& m = point.Measured;
    // A picture decoded without loss has no PSNR to plot (it reads 1000 dB).
    const auto psnr = [](double mse, double decibels) {
        // Only a positive MSE gives a value; an MSE of 0 means lossless, so the point is left off
        // the curve.
        return mse > 0.0 ? std::optional<double>(decibels) : std::nullopt;
    };
    std::optional<double> ssim;
    switch (plotted_) {
    case PlottedMeasure::PsnrYuv:
        return psnr(m.MseYuv, m.PsnrYuv);
    case PlottedMeasure::PsnrRgb:
        return psnr(m.MseRgb, m.PsnrRgb);
    case PlottedMeasure::PsnrY:
        return psnr(m.MseY, m.PsnrY);
    case PlottedMeasure::SsimY:
        ssim = m.SsimY;
        break;
    case PlottedMeasure::MsSsimY:
        ssim = m.MsSsimY;
        break;
    }
    // In dB, an SSIM of 0.99 gives -10 log10(0.01) = 20 dB, and 0.999 gives 30 dB.
    if (!ssim || !ssimDb_) return ssim;
    // An SSIM of 1 would give an infinite dB value, so the point is not drawn.
    if (*ssim >= 1.0) return std::nullopt;
    return -10.0 * std::log10(1.0 - *ssim);
}

QString TRateDistortionPage::PlottedName() const {
    const bool ssim = IsSsim(plotted_);
    // The combo's own item text names the measure. " [dB]" is added for PSNR, and for SSIM only
    // while it is shown in dB.
    QString name = measure_->itemText(static_cast<int>(plotted_));
    if (!ssim || ssimDb_) name += QStringLiteral(" [dB]");
    return name;
}

// True only for SSIM drawn as a fraction; this picks the y rounding step of 0.01 and four decimals
// in the BD figures.
bool TRateDistortionPage::PlotsFraction() const {
    return IsSsim(plotted_) && !ssimDb_;
}

// The setter also updates the combo so that calls from code keep it in step. A combo set to its
// current index emits nothing, so there is no loop back here.
void TRateDistortionPage::SetPlotted(PlottedMeasure measure) {
    plotted_ = measure;
    measure_->setCurrentIndex(static_cast<int>(measure));
    ssimDbBox_->setEnabled(IsSsim(measure));
    Replot();
}

void TRateDistortionPage::SetSsimDb(bool db) {
    ssimDb_ = db;
    // Checking the box to the state it already has emits no toggled, so there is no recursion.
    ssimDbBox_->setChecked(db);
    Replot();
}

void TRateDistortionPage::SetLogBpp(bool log) {
    log_ = log;
    logAxis_->setChecked(log);
    Replot();
}

const RdPoint* TRateDistortionPage::Nearest(size_t index, const QPointF& position) const {
    if (index >= sweep_.Curves.size()) return nullptr;
    const RdPoint* nearest = nullptr;
    double distance = std::numeric_limits<double>::infinity();
    for (const RdPoint& point : sweep_.Curves[index]) {
        // Distances along a log axis are ratios.
        const double d = log_ ? std::abs(std::log(point.Bpp / position.x()))
                              : std::abs(point.Bpp - position.x());
        // A strict comparison, so on a tie the point with fewer bytes, which comes first, wins.
        if (d < distance) {
            distance = d;
            nearest = &point;
        }
    }
    return nearest;
}

// Rebuilds the chart from sweep_: the old axes are removed, each curve's points are replaced, the
// ranges are recomputed and fresh axes are attached to every series.
void TRateDistortionPage::Replot() {
    for (QAbstractAxis* axis : chart_->axes())
        chart_->removeAxis(axis);
    // The bpp range starts at the target, so the target line always lies within the x axis.
    double lowBpp = targetBpp_;
    double highBpp = targetBpp_;
    // The y range starts inverted, from infinity down to minus infinity, and stays that way when
    // no point is plotted.
    double lowPsnr = std::numeric_limits<double>::infinity();
    double highPsnr = -lowPsnr;
    for (size_t c = 0; c < curves_.size(); ++c) {
        QList<QPointF> points;
        if (c < sweep_.Curves.size())
            for (const RdPoint& point : sweep_.Curves[c]) {
                const std::optional<double> value = Plotted(point);
                if (!value) continue;
                points.append({point.Bpp, *value});
                lowBpp = std::min(lowBpp, point.Bpp);
                highBpp = std::max(highBpp, point.Bpp);
                lowPsnr = std::min(lowPsnr, *value);
                highPsnr = std::max(highPsnr, *value);
            }
        curves_[c]->replace(points);
    }
    const bool fraction = PlotsFraction();
    // With no plotted point, the y axis runs 0 to 1 for SSIM as a fraction and 0 to 60 dB
    // otherwise.
    if (lowPsnr > highPsnr) {
        lowPsnr = 0.0;
        highPsnr = fraction ? 1.0 : 60.0;
    }
    // The round trip's own PSNR in RGB: our stream, which codes that 4:2:2 form, never gets
    // above it (the peers convert their own way).
    const bool ceiling = plotted_ == PlottedMeasure::PsnrRgb && sweep_.RoundTrip &&
                         sweep_.RoundTrip->MseRgb > 0.0 && lowPsnr <= highPsnr;
    // The ceiling is shown only for PSNR in RGB and only when the round trip itself is lossy. It
    // spans the plotted bpp, and it lifts the top of the y range so that it stays visible.
    const bool shown = chart_->series().contains(ceiling_);
    if (ceiling) {
        const double top = sweep_.RoundTrip->PsnrRgb;
        ceiling_->replace({{lowBpp, top}, {highBpp, top}});
        highPsnr = std::max(highPsnr, top);
        if (!shown) chart_->addSeries(ceiling_);
    } else if (shown) {
        // The chart gives the series back; the page holds it until it is shown again.
        chart_->removeSeries(ceiling_);
        ceiling_->setParent(this);
    }
    // The target is a vertical line at the target bpp, spanning the whole y range.
    target_->replace({{targetBpp_, lowPsnr}, {targetBpp_, highPsnr}});

    QAbstractAxis* x;
    // A log axis runs from the lowest to the highest bpp (a log axis cannot start at 0); a linear
    // one runs from 0 and may be widened to nice numbers.
    if (log_) {
        auto* axis = new QLogValueAxis;
        axis->setBase(10.0);
        axis->setLabelFormat(QStringLiteral("%g"));
        axis->setRange(lowBpp, highBpp);
        x = axis;
    } else {
        auto* axis = new QValueAxis;
        axis->setRange(0.0, highBpp);
        axis->applyNiceNumbers();
        x = axis;
    }
    x->setTitleText(QStringLiteral("bits per pixel"));
    auto* y = new QValueAxis;
    // SSIM as it is lies in hundredths below 1.
    const double step = fraction ? 0.01 : 1.0;
    // The range is rounded outward to whole steps: PSNR from 31.4 to 38.2 becomes 31 to 39, and
    // SSIM from 0.934 to 0.987 becomes 0.93 to 0.99.
    y->setRange(std::floor(lowPsnr / step) * step, std::ceil(highPsnr / step) * step);
    // Ticks at round values, 1, 2 or 5 times a power of ten apart.
    y->applyNiceNumbers();
    y->setTitleText(PlottedName());
    chart_->addAxis(x, Qt::AlignBottom);
    chart_->addAxis(y, Qt::AlignLeft);
    // Every series, the target and the ceiling included, is attached to the new axes.
    for (QAbstractSeries* series : chart_->series()) {
        series->attachAxis(x);
        series->attachAxis(y);
    }
    ShowBdRates();
}

// Rebuilds the BD comparison text in the measure currently plotted, from the same points the chart
// draws.
void TRateDistortionPage::ShowBdRates() {
    // Collects a curve's plottable values, skipping points that Plotted leaves out. A curve not
    // yet measured gives an empty list.
    const auto curve = [this](size_t index) {
        std::vector<BdPoint> points;
        if (index < sweep_.Curves.size())
            for (const RdPoint& point : sweep_.Curves[index])
                if (const std::optional<double> value = Plotted(point))
                    points.push_back({point.Bpp, *value});
        return points;
    };
    // SSIM as it is differs in its third and fourth decimals.
    const int decimals = PlotsFraction() ? 4 : 2;
    // Positive values get a plus sign; negative ones carry their own minus, and zero gets no sign.
    const auto signed_ = [](double value, int places) {
        return (value > 0 ? QStringLiteral("+") : QString()) + QString::number(value, 'f', places);
    };
    QStringList lines;
    const auto compare = [&](const std::vector<BdPoint>& anchor, const std::vector<BdPoint>& tested,
                             const QString& label) {
        // A comparison with an empty curve gives no line at all.
        if (anchor.empty() || tested.empty()) return;
        const BdDelta delta = MeasureBdDelta(anchor, tested, BdMethod::Pchip);
        // A failed comparison shows its error text in place of the figures.
        if (!delta.Error.empty()) {
            lines << label + QString::fromStdString(delta.Error);
            return;
        }
        lines << label + QStringLiteral("BD-rate %1 %, BD-quality %2, over %3 to %4 of %5")
                             .arg(signed_(delta.Rate, 1), signed_(delta.Quality, decimals),
                                  QString::number(delta.Low, 'f', decimals),
                                  QString::number(delta.High, 'f', decimals), PlottedName());
    };
    const std::vector<BdPoint> ours = curve(0);
    // The peers are the anchors and our stream is the tested curve, with JPEG 2000's line first.
    for (Coder peer : {Coder::Jpeg2000, Coder::Jpeg})
        compare(curve(settings_.size() + size_t(peer) - 1), ours,
                QStringLiteral("Against %1: ").arg(CoderTitle(peer)));
    // Reading settings_[0] requires at least one settings series. The heading is put in front only
    // when a peer comparison gave a line; the lines for other series come after it.
    const QString first = QString::fromStdString(SeriesTitle(Coder::Wavelet, settings_[0]));
    // With several series, the BD-rates are the first one's; every other series of ours is
    // compared with the first.
    if (!lines.isEmpty())
        lines.prepend(settings_.size() == 1 ? QStringLiteral("Our stream (pchip):")
                                            : QStringLiteral("Our stream, %1 (pchip):").arg(first));
    const auto other = [&](size_t index, const CodecSettings& series) {
        compare(ours, curve(index),
                QStringLiteral("%1 against %2: ")
                    .arg(QString::fromStdString(SeriesTitle(Coder::Wavelet, series)), first));
    };
    // Further settings series sit at indices 1 onward. Added series come after the two peer
    // curves: with 3 settings series the peers are at 3 and 4, and the first added series is at 5.
    for (size_t i = 1; i < settings_.size(); ++i)
        other(i, settings_[i]);
    for (size_t i = 0; i < added_.size(); ++i)
        other(settings_.size() + 2 + i, added_[i]);
    bdRates_->setText(lines.join(u'\n'));
    // With nothing to compare, the label is hidden rather than left empty.
    bdRates_->setVisible(!lines.isEmpty());
}

// Writes every point of every curve in curves_ order, our series first, then the peers, then the
// added series, with the page's name on each row. A failed write throws, and the caller's
// RunGuarded shows the message.
void TRateDistortionPage::ExportCsv(const QString& path) const {
    std::string text = RdCsvHeader() + "\n";
    for (const std::vector<RdPoint>& curve : sweep_.Curves)
        for (const RdPoint& point : curve)
            text += RdCsvRow(name_.toStdString(), point) + "\n";
    // QFile::encodeName gives the path in the local file system's encoding for the byte-string
    // writer.
    const std::string why = WriteOutputFile(QFile::encodeName(path).toStdString(), text);
    if (!why.empty())
        throw std::runtime_error(QStringLiteral("The file \"%1\" was not written: %2.")
                                     .arg(path, QString::fromStdString(why))
                                     .toStdString());
}
