// TRegionPanel: a region drawn on the pictures (Shift and a drag) set against each other: its
// size, its measures and the histograms of its pixels in both pictures, in a panel docked
// beside the pages.
#pragma once

#include "shell/Commands.h"

#include <QDockWidget>
#include <QImage>
#include <QRect>

class QChart;
class QComboBox;
class QLabel;

class TRegionPanel : public QDockWidget {
    Q_OBJECT
  public:
    explicit TRegionPanel(QWidget* parent = nullptr);

    // Measure the region of the page's picture against the original's and show it; a page
    // without a picture of the original's size gives the reason instead.
    void ShowRegion(const QRect& region, const QImage& original, const QImage& page);
    const RegionOutcome& Shown() const { return shown_; }
    // The channel the histograms show: 0 red, 1 green, 2 blue, 3 Y.
    void SetChannel(int channel);
    QChart* Chart() const { return chart_; }

  private:
    void DrawHistograms();

    RegionOutcome shown_;
    QLabel* figures_;
    QComboBox* channel_;
    QChart* chart_;
};
