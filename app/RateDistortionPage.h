// TRateDistortionPage: the result page of the Rate-Distortion command. It sweeps the picture off
// the GUI thread (a progress bar and Cancel while it runs), then plots a measure (PSNR in YUV,
// RGB or on Y, SSIM or MS-SSIM on Y, as they are or in dB) against bits per pixel (linear or log)
// for our stream's cuts, JPEG and JPEG 2000, with the Compress target marked. Hovering a point
// tells its figures; clicking one of ours asks for that decoded picture; the points can be exported
// as CSV.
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

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QChart;
class QChartView;
class QLineSeries;
class QPointF;

// What the chart's vertical axis shows, in the order of the page's measure switch.
enum class PlottedMeasure { PsnrYuv, PsnrRgb, PsnrY, SsimY, MsSsimY };

class TRateDistortionPage : public QWidget {
    Q_OBJECT
  public:
    // Start the sweep of a picture, in colour or luma alone; targetBpp is the Compress target,
    // marked on the chart. `name` stands for the picture in the CSV.
    TRateDistortionPage(std::shared_ptr<const RgbPicture> picture, bool color, double targetBpp,
                        const QString& name, QWidget* parent = nullptr);
    // Stops a sweep still running and waits for it.
    ~TRateDistortionPage() override;

    // True once the sweep has ended (done, cancelled or refused).
    bool Done() const { return done_; }
    // What the sweep gave; complete once Done.
    const RdSweep& Sweep() const { return sweep_; }
    QChart* Chart() const { return chart_; }
    // The series of a coder's curve.
    QLineSeries* Curve(Coder coder) const { return curves_[static_cast<int>(coder)]; }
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

  public slots:
    void Cancel();

  signals:
    // The sweep ended; Done() now holds.
    void Finished();
    // A point of our curve was clicked: the prefix of that many words of Sweep().Stream.
    void PointChosen(int32_t words);

  private:
    void SweepEnded();
    void Replot();
    // The point of a curve nearest to a chart position, or null.
    const RdPoint* Nearest(Coder coder, const QPointF& position) const;
    // "PSNR in YUV [dB]", ... as the axis and the tips name the measure.
    QString PlottedName() const;
    // The BD-rate of our curve against each peer's, in the measure plotted.
    void ShowBdRates();

    QString name_;
    double targetBpp_;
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
    QChartView* view_;
    QChart* chart_;
    QLineSeries* curves_[kCoders];
    QLineSeries* target_;
};
