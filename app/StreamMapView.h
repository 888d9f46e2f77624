// TStreamMapView: where the bits of a stream go, as a stacked bar chart: one bar per band of
// each plane, stacked by the kind of bits (the significance flags at the foot, where a log
// scale shows them, then refinement and run-length), with the cut named in the title; beside
// it a table of the same figures by band with the entropy of each band's decoded values, worked
// out off the GUI thread, and a tip on every bar.
#pragma once

#include "codec/PrefixDecoder.h"
#include "shell/Passes.h"

#include <QFutureWatcher>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class QAbstractAxis;
class QCheckBox;
class QChart;
class QLabel;
class QStackedBarSeries;
class QTableWidget;

class TStreamMapView : public QWidget {
    Q_OBJECT
  public:
    explicit TStreamMapView(const StreamMap& map, QWidget* parent = nullptr);

    QStackedBarSeries* Bars() const { return bars_; }
    QTableWidget* Table() const { return table_; }
    // Under the table: the entropy of the bands' decoded values against the bits they take.
    QLabel* EntropyLine() const { return entropyLine_; }
    // Work out the entropy of the map's bands from `stream`, the stream it was made of, and fill
    // the Entropy column and the line under the table once it is there.
    void AddEntropy(std::shared_ptr<const std::vector<uint32_t>> stream);
    bool EntropyShown() const { return entropyShown_; }
    // The bits on a log scale (from 1 bit), or linear from 0.
    void SetLogScale(bool log);
    // The text of the tip of a band's bar: its name and bits by kind.
    QString TipOf(int band) const;

  private:
    void ShowEntropy();

    StreamMap map_;
    QChart* chart_;
    QStackedBarSeries* bars_;
    QAbstractAxis* bitsAxis_ = nullptr;
    QCheckBox* log_;
    QTableWidget* table_;
    QLabel* entropyLine_;
    QFutureWatcher<EntropyMap> entropy_;
    bool entropyShown_ = false;
};
