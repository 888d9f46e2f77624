// The views a result page offers beside its picture: on a page whose picture is a result of
// the original (the round trip, a decoded picture) its difference from the original or from
// another page's picture of its size, an error map, a wipe and a flicker between the two; on a
// transform page the coefficients as magnitudes, the subbands framed and named, and a table of
// what each band holds. The page's picture, and so what Save All saves, stays as it is.
#pragma once

#include "image/Image.h"

#include <QImage>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class QChartView;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;
class TCutDecoder;
class TImage;

// The bar of a result page that shows the result or its difference from the original, or from
// another page chosen in Compare with.
class TDifferenceBar : public QWidget {
    Q_OBJECT
  public:
    // Shown: "Result", then the differences "R, G, B", "Y", "U", "V", then "SSIM map"; with
    // the coder views, then "Significance" and "Bit plane"; then "Error map", "Wipe" and
    // "Flicker".
    TDifferenceBar(TImage* result, const QImage& original, QWidget* parent = nullptr);

    // The picture the page's result was made from.
    void SetOriginal(const QImage& original);
    // A page the result may be compared with instead of the original.
    struct Comparison {
        QString Name;
        QPointer<TImage> Page;
    };
    // The pages Compare with offers after "Original", and the name of the bar's own page; the
    // page chosen stays chosen while it is offered.
    void SetComparisons(const QString& ownName, const QList<Comparison>& pages);
    // Flicker: show the other of the two pictures and say which on the status bar.
    void Flicker();
    bool FlickerShowsOther() const { return flickerOther_; }
    // The result's measures against the original, on the bar's second line.
    void SetMeasure(const QString& text);

    // Offer the coder views of the stream the page's picture was decoded from, at its whole
    // length: the coefficients the prefix shown decodes to, coloured by the pass that made each
    // significant, and the bit plane of each band's latest visit.
    void AddCoderViews(std::vector<uint32_t> stream);
    // The page shows the prefix of that many words: the coder views follow.
    void ShowCut(int32_t words);
    // Words of the prefix the coder views show, and whether its decoding is still to come.
    int32_t CutWords() const;
    bool CutBusy() const;

    QComboBox* Shown;
    QSpinBox* Gain;
    QCheckBox* Signed;
    QLabel* MeasureLabel;
    // The plane of the coder views, "Y", "U", "V", shown with them only; their legend.
    QComboBox* CoderPlane;
    QLabel* Legend;
    // "Original", then the pages of SetComparisons.
    QComboBox* CompareWith;
    // The plane of the error map: "Y", "R", "G", "B"; beside it the map's colour scale.
    QComboBox* ErrorPlane;
    QLabel* ErrorScale;
    QPushButton* FlickerButton;

  private:
    void Apply();
    // The picture the views compare with, and its name.
    QImage Reference() const;
    QString ReferenceName() const;
    void ShowErrorMap(const QImage& reference);
    // The coder view chosen, of the latest prefix decoded.
    void ApplyCut(bool significance);

    TImage* result_;
    QImage original_;
    QLabel* coderPlaneLabel_;
    TCutDecoder* cuts_ = nullptr;
    int32_t words_ = 0;
    QWidget* comparisonLine_;
    QLabel* errorPlaneLabel_;
    QString ownName_;
    QList<Comparison> comparisons_;
    QMetaObject::Connection chosenChanged_;
    bool flickerOther_ = false;
};

// The bar of a transform page, and its band table.
class TCoefficientBar : public QWidget {
    Q_OBJECT
  public:
    // `coefficients`: the transformed planes in YUV form, `steps` the levels of the transform.
    TCoefficientBar(TImage* page, cImage coefficients, int steps, QWidget* parent = nullptr);

    // Shown: "As computed", "Magnitude", "Log magnitude".
    QComboBox* Shown;
    // The plane the magnitudes, the band frames and the table are of: "Y", "U", "V".
    QComboBox* Plane;
    QSpinBox* Gain;
    QCheckBox* Bands;
    QCheckBox* Table;
    // Per band of the plane: name, size, mean, standard deviation, share of energy, entropy.
    QTableWidget* BandTable;
    // Under the table: the low band's share of the plane's energy and the coding gain.
    QLabel* CompactionLabel;
    // Beside the table: the histogram of the coefficients of the band chosen in it (log counts).
    QChartView* BandHistogram;
    // The table and the histogram side by side, shown with Table.
    QWidget* TablePanel;

  private:
    struct PlaneSamples {
        const int16_t* Samples;
        int32_t Width;
        int32_t Height;
    };
    // The plane chosen in Plane.
    PlaneSamples Selected() const;
    // The picture as Shown and Gain ask.
    void Apply();
    // The band frames and the table of the plane.
    void ShowBands();
    void ShowTable();
    // The histogram of the band in that row of the table.
    void ShowHistogram(int row);

    TImage* page_;
    std::shared_ptr<const cImage> coefficients_;
    int steps_;
};

// Put the bar below the scroll box of a page sheet (laid out top to bottom), so that the
// pictures of both panes start at the same height; a coefficient bar's table and its
// compaction label go between.
void AddToSheet(QWidget* sheet, TDifferenceBar* bar);
void AddToSheet(QWidget* sheet, TCoefficientBar* bar);
