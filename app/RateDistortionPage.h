// TRateDistortionPage: the result page of the Rate-Distortion command. It sweeps the picture off
// the GUI thread (a progress bar and Cancel while it runs), then plots a measure (PSNR in YUV,
// RGB or on Y, SSIM or MS-SSIM on Y, as they are or in dB) against bits per pixel (linear or log)
// for our stream's cuts (a series for each of the settings asked for), JPEG and JPEG 2000, with
// the Compress target marked. Hovering a point tells its figures; clicking one of the first
// series asks for that decoded picture; the points can be exported as CSV.
#pragma once

#include "image/RgbPicture.h"
#include "rd/RateDistortion.h"

#include <QFutureWatcher>
#include <QString>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QChart;
class QChartView;
class QLineSeries;
class QPointF;
class QTimer;

// What the chart's vertical axis shows, in the order of the page's measure switch.
enum class PlottedMeasure { PsnrYuv, PsnrRgb, PsnrY, SsimY, MsSsimY };

class TRateDistortionPage : public QWidget {
    Q_OBJECT
  public:
    // Start the sweep of a picture, in colour or luma alone, with a series of ours for each of
    // `settings`; targetBpp is the Compress target, marked on the chart. `name` stands for the
    // picture in the CSV.
    TRateDistortionPage(std::shared_ptr<const RgbPicture> picture, bool color, double targetBpp,
                        const QString& name,
                        const std::vector<CodecSettings>& settings = {CodecSettings()},
                        QWidget* parent = nullptr);
    // Stops a sweep still running and waits for it.
    ~TRateDistortionPage() override;

    // True once the sweep has ended (done, cancelled or refused).
    bool Done() const { return done_; }
    // What the sweep gave; complete once Done.
    const RdSweep& Sweep() const { return sweep_; }
    QChart* Chart() const { return chart_; }
    // The series of a coder's curve; ours is the first series.
    QLineSeries* Curve(Coder coder) const;
    // The chart's series of our series `index`, in the order of the settings.
    QLineSeries* OurCurve(size_t index) const { return curves_[index]; }
    // Write the points to a CSV file, replacing it only once complete; throws
    // std::runtime_error saying why it was not written.
    void ExportCsv(const QString& path) const;

    // The measure plotted; SSIM and MS-SSIM as -10 log10(1 - value) rather than as they are;
    // bits per pixel on a log axis.
    void SetPlotted(PlottedMeasure measure);
    void SetSsimDb(bool db);
    void SetLogBpp(bool log);
    // The plotted value of a point: nothing where the measure is not defined or, in dB, where
    // the picture is decoded without loss.
    std::optional<double> Plotted(const RdPoint& point) const;
    // Add series of ours with other settings to the chart (Add series...), swept off the GUI
    // thread, each labelled by its settings; settings already drawn are left out. Settings the
    // picture cannot take, or a sweep still running, throw std::runtime_error saying why.
    void AddSeries(const std::vector<CodecSettings>& settings);
    // The series added so far, in the order they were drawn after the peers' curves.
    const std::vector<CodecSettings>& AddedSeries() const { return added_; }

  public slots:
    void Cancel();

  signals:
    // The sweep ended; Done() now holds.
    void Finished();
    // A point of our first series was clicked: the prefix of that many words of Sweep().Stream.
    void PointChosen(int32_t words);

  private:
    // Sweep off the GUI thread on every core, the sweep's curves drawn from curve firstCurve
    // of the chart on.
    void StartSweep(RdOptions options, size_t firstCurve);
    void SweepEnded();
    // The dialog of Add series...: levels, chroma shifts and partitions as lists.
    void AskForSeries();
    void Replot();
    // A line series for the sweep's curve `index`, named `title`, whose points tell their
    // figures when hovered.
    QLineSeries* AddCurve(size_t index, const QString& title);
    // The point of the sweep's curve `index` nearest to a chart position, or null.
    const RdPoint* Nearest(size_t index, const QPointF& position) const;
    // "PSNR in YUV [dB]", ... as the axis and the tips name the measure.
    QString PlottedName() const;
    // SSIM or MS-SSIM as it is: a fraction below 1, not decibels.
    bool PlotsFraction() const;
    // The BD-rate of our first series against each peer's, in the measure plotted.
    void ShowBdRates();

    QString name_;
    double targetBpp_;
    // Our series' settings: the sweep's first curves, in this order.
    std::vector<CodecSettings> settings_;
    // Series added after the sweep, drawn after the peers' curves.
    std::vector<CodecSettings> added_;
    // The chart's curve that the running sweep's first curve is: 0 for the page's own sweep.
    size_t addingAt_ = 0;
    std::shared_ptr<const RgbPicture> picture_;
    bool color_;
    PlottedMeasure plotted_ = PlottedMeasure::PsnrYuv;
    bool ssimDb_ = false;
    bool log_ = false;
    bool done_ = false;
    RdSweep sweep_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    QFutureWatcher<RdSweep> watcher_;

    QProgressBar* progress_;
    QPushButton* cancelButton_;
    QLabel* status_;
    QLabel* bdRates_;
    QComboBox* measure_;
    QCheckBox* ssimDbBox_;
    QCheckBox* logAxis_;
    QPushButton* export_;
    QPushButton* addSeries_;
    QChartView* view_;
    QChart* chart_;
    // In the order of the sweep's curves: our series, then JPEG's and JPEG 2000's.
    std::vector<QLineSeries*> curves_;
    QLineSeries* target_;
    // The ceiling the 4:2:2 round trip sets on our PSNR in RGB, on the chart while that is
    // plotted; the page holds it while it is not.
    QLineSeries* ceiling_;
    // Points that arrive while the sweep runs are drawn at most this often.
    QTimer* redraw_;
};
