// TStreamMapView: where the bits of a stream go, as a stacked bar chart: one bar per band of
// each plane, stacked by the kind of bits (refinement, significance, run-length), with the
// cut named in the title.
#pragma once

#include "codec/PrefixDecoder.h"

#include <QImage>
#include <QWidget>

class QChart;
class QStackedBarSeries;

class TStreamMapView : public QWidget {
    Q_OBJECT
  public:
    explicit TStreamMapView(const StreamMap& map, QWidget* parent = nullptr);

    QChart* Chart() const { return chart_; }
    QStackedBarSeries* Bars() const { return bars_; }

  private:
    QChart* chart_;
    QStackedBarSeries* bars_;
};
