// TStreamMapView: where the bits of a stream go, as a stacked bar chart: one bar per band of
// each plane, stacked by the kind of bits (refinement, significance, run-length), with the
// cut named in the title.
#pragma once

#include "codec/PrefixDecoder.h"

#include <QWidget>

class QStackedBarSeries;

class TStreamMapView : public QWidget {
    Q_OBJECT
  public:
    explicit TStreamMapView(const StreamMap& map, QWidget* parent = nullptr);

    QStackedBarSeries* Bars() const { return bars_; }

  private:
    QStackedBarSeries* bars_;
};
