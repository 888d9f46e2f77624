// TPassesPage: every band visit of a page's stream, its trace: above, a chart of the bits of each
// pass, stacked by plane and kind; below, a table of the visits, sortable by any column.
// Selecting a visit moves the progressive slider of the page the trace was opened from to the
// end of that visit, so that page shows what the stream holds up to there; Export CSV... writes
// the trace with the keys of `wavelet-cli trace --json`.
#pragma once

#include "codec/StreamTrace.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QChart;
class QLabel;
class QSortFilterProxyModel;
class QStackedBarSeries;
class QTableView;
class TProgressiveSlider;

class TPassesPage : public QWidget {
    Q_OBJECT
  public:
    // The trace of the stream of the page whose slider is `slider`.
    TPassesPage(std::shared_ptr<const std::vector<VisitTrace>> trace, TProgressiveSlider* slider,
                QWidget* parent = nullptr);

    QTableView* Table() const { return table_; }
    QChart* Chart() const { return chart_; }
    QStackedBarSeries* Bars() const { return bars_; }
    // The visit a row of the table shows, in the order the table is sorted.
    const VisitTrace& VisitAt(int row) const;
    // The text of the tip of a pass's bar: the pass and its bits by plane and kind.
    QString TipOf(int pass) const;
    // Write the trace as CSV, in the stream's order; a file not written throws
    // std::runtime_error naming it and saying why.
    void ExportCsv(const QString& path) const;

  private:
    // The slider to the end of the visit of that row of the table.
    void Select(int row);

    std::shared_ptr<const std::vector<VisitTrace>> trace_;
    QPointer<TProgressiveSlider> slider_;
    QChart* chart_;
    QStackedBarSeries* bars_;
    QTableView* table_;
    QSortFilterProxyModel* sorted_;
    QLabel* hint_;
};
