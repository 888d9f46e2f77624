// The region panel.
#include "app/RegionPanel.h"

#include "app/Bridge.h"
#include "shell/Picture.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPen>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

TRegionPanel::TRegionPanel(QWidget* parent)
    : QDockWidget(QStringLiteral("Region"), parent), figures_(new QLabel), channel_(new QComboBox),
      chart_(new QChart) {
    setObjectName(QStringLiteral("RegionDock"));
    auto* body = new QWidget(this);
    figures_->setObjectName(QStringLiteral("RegionFigures"));
    figures_->setWordWrap(true);
    figures_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    channel_->setObjectName(QStringLiteral("RegionChannel"));
    channel_->addItems({QStringLiteral("Red"), QStringLiteral("Green"), QStringLiteral("Blue"),
                        QStringLiteral("Y")});
    // Connected only after the items are added, so filling the switch, which selects Red, draws
    // nothing while the panel is built.
    connect(channel_, &QComboBox::currentIndexChanged, this, &TRegionPanel::DrawHistograms);
    chart_->setTitle(QStringLiteral("Histograms of the region"));
    auto* view = new QChartView(chart_, body);
    view->setMinimumSize(280, 200);
    view->setRenderHint(QPainter::Antialiasing);
    auto* hint = new QLabel(QStringLiteral("Shift and a drag draws a region; Esc clears it."));
    hint->setWordWrap(true);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Histogram &of:"), channel_);
    auto* layout = new QVBoxLayout(body);
    layout->addWidget(figures_);
    layout->addLayout(form);
    layout->addWidget(view, 1);
    layout->addWidget(hint);
    setWidget(body);
}

void TRegionPanel::ShowRegion(const QRect& region, const QImage& original, const QImage& page) {
    // A page without a picture gets a zeroed outcome with no measures and only a reason, so the
    // figures show that reason and the histograms stay empty.
    if (page.isNull())
        shown_ = RegionOutcome{0,
                               0,
                               0,
                               0,
                               std::nullopt,
                               {},
                               {},
                               "The page shown has no picture to set against the original."};
    else
        shown_ = MeasureRegion(RgbPictureOf(original), RgbPictureOf(page), region.x(), region.y(),
                               region.width(), region.height());
    // The outcome's own text is shown unless the region was measured; then it gives way to the
    // size, the position, the three MSEs to three decimals and the measure lines.
    QString text = QString::fromStdString(shown_.Text);
    if (shown_.Measured)
        text = QStringLiteral("Region %1 x %2 at %3, %4\nMSE: YUV %5, RGB %6, Y %7\n%8")
                   .arg(shown_.Width)
                   .arg(shown_.Height)
                   .arg(shown_.X)
                   .arg(shown_.Y)
                   .arg(shown_.Measured->MseYuv, 0, 'f', 3)
                   .arg(shown_.Measured->MseRgb, 0, 'f', 3)
                   .arg(shown_.Measured->MseY, 0, 'f', 3)
                   .arg(TipText(MeasureLines(*shown_.Measured)));
    figures_->setText(text);
    // Redrawn from `shown_`, so the last region's curves never linger.
    DrawHistograms();
}

void TRegionPanel::SetChannel(int channel) {
    // The switch's index change signal redraws the histograms; setting the index already selected
    // changes nothing.
    channel_->setCurrentIndex(channel);
}

void TRegionPanel::DrawHistograms() {
    // Every redraw starts from an empty chart, before the measured check, so an unmeasured region
    // leaves the chart blank.
    chart_->removeAllSeries();
    for (QAbstractAxis* axis : chart_->axes())
        chart_->removeAxis(axis);
    if (!shown_.Measured) return;
    // An empty switch reports -1; clamped to 0 so the counts are never indexed below zero.
    const auto channel = static_cast<size_t>(std::max(0, channel_->currentIndex()));
    // Starting at 1 keeps the vertical range at least 0 to 1 when every count is zero.
    int64_t highest = 1;
    const struct {
        const PictureHistograms& Counts;
        QString Name;
        Qt::PenStyle Style;
    } curves[] = {{shown_.Reference, QStringLiteral("Original"), Qt::SolidLine},
                  {shown_.Result, QStringLiteral("Page"), Qt::DashLine}};
    auto* x = new QValueAxis;
    // With five ticks the labels fall on 0, 64, 128, 192 and 256.
    x->setRange(0, 256);
    x->setTickCount(5);
    x->setLabelFormat(QStringLiteral("%d"));
    auto* y = new QValueAxis;
    y->setLabelFormat(QStringLiteral("%d"));
    y->setTitleText(QStringLiteral("pixels"));
    chart_->addAxis(x, Qt::AlignBottom);
    chart_->addAxis(y, Qt::AlignLeft);
    for (const auto& curve : curves) {
        auto* series = new QLineSeries;
        series->setName(curve.Name);
        QList<QPointF> points;
        for (size_t value = 0; value < 256; ++value) {
            const int64_t count = curve.Counts.Counts[channel][value];
            highest = std::max(highest, count);
            points.append({qreal(value), qreal(count)});
        }
        series->replace(points);
        chart_->addSeries(series);
        // Set after `addSeries` so the colour the chart gave the series is kept; only the width
        // and the style change, solid for the original and dashed for the page.
        series->setPen(QPen(series->pen().color(), 1.5, curve.Style));
        series->attachAxis(x);
        series->attachAxis(y);
    }
    // Set once both curves are in, so it covers the higher peak: peaks of 900 and 1200 give 0 to
    // 1200 before nice numbers round it.
    y->setRange(0, qreal(highest));
    y->applyNiceNumbers();
}
