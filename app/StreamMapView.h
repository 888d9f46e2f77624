// TStreamMapView: where the bits of a stream go, as a stacked bar chart: one bar per band of
// each plane, stacked by the kind of bits (the significance flags at the foot, where a log
// scale shows them, then refinement and run-length), with the cut named in the title; beside
// it a table of the same figures by band, and a tip on every bar.
#pragma once

#include "codec/PrefixDecoder.h"

#include <QWidget>

class QAbstractAxis;
class QCheckBox;
class QChart;
class QStackedBarSeries;
class QTableWidget;

class TStreamMapView : public QWidget {
    Q_OBJECT
  public:
    explicit TStreamMapView(const StreamMap& map, QWidget* parent = nullptr);

    QStackedBarSeries* Bars() const { return bars_; }
    QTableWidget* Table() const { return table_; }
    // The bits on a log scale (from 1 bit), or linear from 0.
    void SetLogScale(bool log);
    // The text of the tip of a band's bar: its name and bits by kind.
    QString TipOf(int band) const;

  private:
    StreamMap map_;
    QChart* chart_;
    QStackedBarSeries* bars_;
    QAbstractAxis* bitsAxis_ = nullptr;
    QCheckBox* log_;
    QTableWidget* table_;
};
