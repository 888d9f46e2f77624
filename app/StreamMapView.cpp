// The stream map view.
#include "app/StreamMapView.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QStackedBarSeries>
#include <QVBoxLayout>
#include <QValueAxis>

TStreamMapView::TStreamMapView(const StreamMap& map, QWidget* parent)
    : QWidget(parent), bars_(new QStackedBarSeries) {
    setObjectName(QStringLiteral("StreamMapView"));
    auto* chart = new QChart;
    QStringList bands;
    qreal largest = 0;
    for (const BandBits& band : map.Bands) {
        bands << QString::fromStdString(BandLabel(band));
        largest = std::max(largest, qreal(band.Total()));
    }
    for (int k = 0; k < kPassKinds; ++k) {
        auto* set = new QBarSet(QString::fromLatin1(PassKindName(static_cast<PassKind>(k))));
        for (const BandBits& band : map.Bands)
            *set << qreal(band.Bits[size_t(k)]);
        bars_->append(set);
    }
    chart->addSeries(bars_);
    QString title = QStringLiteral("Bits per band of the first %1 words").arg(map.Words);
    if (map.Cut.Inside)
        title +=
            QStringLiteral("; cut in pass %1, band %2, bit plane %3, %4 bits")
                .arg(map.Cut.Pass)
                .arg(QString::fromStdString(BandLabel(map.BandAt(map.Cut.Plane, map.Cut.Band))))
                .arg(map.Cut.BitPlane)
                .arg(QLatin1String(PassKindName(map.Cut.Kind)));
    chart->setTitle(title);
    auto* x = new QBarCategoryAxis;
    x->append(bands);
    x->setLabelsAngle(-90);
    auto* y = new QValueAxis;
    y->setRange(0, largest);
    y->setTitleText(QStringLiteral("bits"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    bars_->attachAxis(x);
    bars_->attachAxis(y);
    auto* view = new QChartView(chart);
    view->setMinimumSize(160, 120);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
}
