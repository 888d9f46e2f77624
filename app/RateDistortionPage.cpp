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
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QProgressBar>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

TRateDistortionPage::TRateDistortionPage(std::shared_ptr<const RgbPicture> picture, bool color,
                                         double targetBpp, const QString& name,
                                         const std::vector<CodecSettings>& settings,
                                         QWidget* parent)
    : QWidget(parent), name_(name), targetBpp_(targetBpp), settings_(settings),
      cancel_(std::make_shared<std::atomic<bool>>(false)), progress_(new QProgressBar),
      cancelButton_(new QPushButton(QStringLiteral("Cancel"))), status_(new QLabel),
      bdRates_(new QLabel), measure_(new QComboBox),
      ssimDbBox_(new QCheckBox(QStringLiteral("SSIM in dB"))),
      logAxis_(new QCheckBox(QStringLiteral("Log bpp"))),
      export_(new QPushButton(QStringLiteral("Export CSV..."))), view_(new QChartView),
      chart_(new QChart), target_(new QLineSeries) {
    setObjectName(QStringLiteral("RateDistortionPage"));
    measure_->setObjectName(QStringLiteral("RdMeasure"));
    measure_->addItems({QStringLiteral("PSNR in YUV"), QStringLiteral("PSNR in RGB"),
                        QStringLiteral("PSNR on Y"), QStringLiteral("SSIM on Y"),
                        QStringLiteral("MS-SSIM on Y")});
    ssimDbBox_->setObjectName(QStringLiteral("RdSsimDb"));
    ssimDbBox_->setToolTip(QStringLiteral("-10 log10(1 - SSIM): the losses near 1 spread out"));
    ssimDbBox_->setEnabled(false);
    export_->setEnabled(false);
    // Two short rows, so that the page fits the narrow pane it may open in.
    auto* work = new QHBoxLayout;
    work->addWidget(progress_, 1);
    work->addWidget(cancelButton_);
    auto* switches = new QHBoxLayout;
    for (QWidget* widget : {static_cast<QWidget*>(measure_), static_cast<QWidget*>(ssimDbBox_),
                            static_cast<QWidget*>(logAxis_), static_cast<QWidget*>(export_)})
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
    for (const CodecSettings& series : settings_)
        AddCurve(curves_.size(), QString::fromStdString(SeriesTitle(Coder::Wavelet, series)));
    for (Coder peer : {Coder::Jpeg, Coder::Jpeg2000})
        AddCurve(curves_.size(), QString::fromLatin1(CoderTitle(peer)));
    // Only the first series' stream is kept to decode a point from.
    connect(curves_[0], &QLineSeries::clicked, this, [this](const QPointF& at) {
        if (const RdPoint* point = Nearest(0, at))
            emit PointChosen(static_cast<int32_t>(point->Setting));
    });
    target_->setName(QStringLiteral("Compress target"));
    chart_->addSeries(target_);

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
    connect(&watcher_, &QFutureWatcher<RdSweep>::finished, this, &TRateDistortionPage::SweepEnded);

    RdOptions options;
    options.Color = color;
    options.Settings = settings_;
    status_->setText(QStringLiteral("Sweeping..."));
    watcher_.setFuture(QtConcurrent::run([this, options, picture, cancel = cancel_] {
        return SweepRateDistortion(*picture, options, [this, cancel](int32_t done, int32_t total) {
            QMetaObject::invokeMethod(
                this,
                [this, done, total] {
                    progress_->setMaximum(total);
                    progress_->setValue(done);
                },
                Qt::QueuedConnection);
            return !cancel->load();
        });
    }));
    Replot();
}

QLineSeries* TRateDistortionPage::AddCurve(size_t index, const QString& title) {
    auto* curve = new QLineSeries;
    curve->setName(title);
    curve->setPointsVisible(true);
    chart_->addSeries(curve);
    curves_.push_back(curve);
    connect(
        curve, &QLineSeries::hovered, this, [this, index, title](const QPointF& at, bool state) {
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

QLineSeries* TRateDistortionPage::Curve(Coder coder) const {
    return coder == Coder::Wavelet ? curves_[0] : curves_[settings_.size() + size_t(coder) - 1];
}

TRateDistortionPage::~TRateDistortionPage() {
    Cancel();
    watcher_.waitForFinished();
}

void TRateDistortionPage::Cancel() {
    cancel_->store(true);
}

void TRateDistortionPage::SweepEnded() {
    sweep_ = watcher_.result();
    done_ = true;
    progress_->hide();
    cancelButton_->hide();
    export_->setEnabled(sweep_.Error.empty());
    status_->setText(!sweep_.Error.empty() ? QString::fromStdString(sweep_.Error)
                     : sweep_.Cancelled    ? QStringLiteral("Cancelled: the points done so far.")
                                           : QString());
    Replot();
    emit Finished();
}

std::optional<double> TRateDistortionPage::Plotted(const RdPoint& point) const {
    const Measure& m = point.Measured;
    // A picture decoded without loss has no PSNR to plot (it reads 1000 dB).
    const auto psnr = [](double mse, double decibels) {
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
    if (!ssim || !ssimDb_) return ssim;
    if (*ssim >= 1.0) return std::nullopt;
    return -10.0 * std::log10(1.0 - *ssim);
}

QString TRateDistortionPage::PlottedName() const {
    const bool ssim = plotted_ == PlottedMeasure::SsimY || plotted_ == PlottedMeasure::MsSsimY;
    QString name = measure_->itemText(static_cast<int>(plotted_));
    if (!ssim || ssimDb_) name += QStringLiteral(" [dB]");
    return name;
}

void TRateDistortionPage::SetPlotted(PlottedMeasure measure) {
    plotted_ = measure;
    measure_->setCurrentIndex(static_cast<int>(measure));
    ssimDbBox_->setEnabled(measure == PlottedMeasure::SsimY || measure == PlottedMeasure::MsSsimY);
    Replot();
}

void TRateDistortionPage::SetSsimDb(bool db) {
    ssimDb_ = db;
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
        if (d < distance) {
            distance = d;
            nearest = &point;
        }
    }
    return nearest;
}

void TRateDistortionPage::Replot() {
    for (QAbstractAxis* axis : chart_->axes())
        chart_->removeAxis(axis);
    double lowBpp = targetBpp_;
    double highBpp = targetBpp_;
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
    const bool fraction =
        (plotted_ == PlottedMeasure::SsimY || plotted_ == PlottedMeasure::MsSsimY) && !ssimDb_;
    if (lowPsnr > highPsnr) {
        lowPsnr = 0.0;
        highPsnr = fraction ? 1.0 : 60.0;
    }
    target_->replace({{targetBpp_, lowPsnr}, {targetBpp_, highPsnr}});

    QAbstractAxis* x;
    if (log_) {
        auto* axis = new QLogValueAxis;
        axis->setBase(10.0);
        axis->setLabelFormat(QStringLiteral("%g"));
        axis->setRange(lowBpp, highBpp);
        x = axis;
    } else {
        auto* axis = new QValueAxis;
        axis->setRange(0.0, highBpp);
        x = axis;
    }
    x->setTitleText(QStringLiteral("bits per pixel"));
    auto* y = new QValueAxis;
    // SSIM as it is lies in hundredths below 1.
    const double step = fraction ? 0.01 : 1.0;
    y->setRange(std::floor(lowPsnr / step) * step, std::ceil(highPsnr / step) * step);
    y->setTitleText(PlottedName());
    chart_->addAxis(x, Qt::AlignBottom);
    chart_->addAxis(y, Qt::AlignLeft);
    for (QAbstractSeries* series : chart_->series()) {
        series->attachAxis(x);
        series->attachAxis(y);
    }
    ShowBdRates();
}

void TRateDistortionPage::ShowBdRates() {
    const auto curve = [this](size_t index) {
        std::vector<BdPoint> points;
        if (index < sweep_.Curves.size())
            for (const RdPoint& point : sweep_.Curves[index])
                if (const std::optional<double> value = Plotted(point))
                    points.push_back({point.Bpp, *value});
        return points;
    };
    const std::vector<BdPoint> ours = curve(0);
    QStringList lines;
    for (Coder peer : {Coder::Jpeg2000, Coder::Jpeg}) {
        const std::vector<BdPoint> theirs = curve(settings_.size() + size_t(peer) - 1);
        if (ours.empty() || theirs.empty()) continue;
        const BdDelta delta = MeasureBdDelta(theirs, ours, BdMethod::Pchip);
        const QString against = QStringLiteral("Against %1: ").arg(CoderTitle(peer));
        if (!delta.Error.empty()) {
            lines << against + QString::fromStdString(delta.Error);
            continue;
        }
        // SSIM as it is differs in its third and fourth decimals.
        const bool fraction =
            !ssimDb_ && (plotted_ == PlottedMeasure::SsimY || plotted_ == PlottedMeasure::MsSsimY);
        const int decimals = fraction ? 4 : 2;
        const auto signed_ = [](double value, int places) {
            return (value > 0 ? QStringLiteral("+") : QString()) +
                   QString::number(value, 'f', places);
        };
        lines << against + QStringLiteral("BD-rate %1 %, BD-quality %2, over %3 to %4 of %5")
                               .arg(signed_(delta.Rate, 1), signed_(delta.Quality, decimals),
                                    QString::number(delta.Low, 'f', decimals),
                                    QString::number(delta.High, 'f', decimals), PlottedName());
    }
    // With several series, the BD-rates are the first one's.
    if (!lines.isEmpty())
        lines.prepend(settings_.size() == 1 ? QStringLiteral("Our stream (pchip):")
                                            : QStringLiteral("Our stream, %1 (pchip):")
                                                  .arg(QString::fromStdString(
                                                      SeriesTitle(Coder::Wavelet, settings_[0]))));
    bdRates_->setText(lines.join(u'\n'));
    bdRates_->setVisible(!lines.isEmpty());
}

void TRateDistortionPage::ExportCsv(const QString& path) const {
    std::string text = RdCsvHeader() + "\n";
    for (const std::vector<RdPoint>& curve : sweep_.Curves)
        for (const RdPoint& point : curve)
            text += RdCsvRow(name_.toStdString(), point) + "\n";
    const std::string why = WriteOutputFile(QFile::encodeName(path).toStdString(), text);
    if (!why.empty())
        throw std::runtime_error(QStringLiteral("The file \"%1\" was not written: %2.")
                                     .arg(path, QString::fromStdString(why))
                                     .toStdString());
}
