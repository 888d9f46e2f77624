// TCoderWalkthrough, Tools > Coder Walkthrough...: the real codec on a tiny picture, its stream
// read one group of bits at a time (cWalkthrough), forwards and backwards. The picture is the
// built-in 8 x 8 example or a block of the working picture, grey or colour, over 1 to 3 levels;
// the dialog shows the coefficients decoded so far in a grid with the bands framed, the bits of
// every step with the current one highlighted and named, what the step does, and the block
// those coefficients decode to beside the block that was coded.
#pragma once

#include "codec/StreamTrace.h"
#include "codec/Walkthrough.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTextEdit;
class TImage;

// The coefficients of a tiny plane as numbers in cells, each band framed by thick lines; the
// coefficients a step concerns highlighted.
class TCoefficientGrid : public QWidget {
    Q_OBJECT
  public:
    explicit TCoefficientGrid(QWidget* parent = nullptr);

    // The plane's coefficients now and at the stream's end (row by row, `width` a row) and its
    // bands; `plane` names it in the tips.
    void SetPlane(int32_t plane, std::vector<int16_t> values, std::vector<int16_t> final,
                  int32_t width, int32_t height, std::vector<CutBand> bands);
    // The coefficients of a step, in the band's raster order: all of them highlighted, the last
    // more strongly when `last` (the one a refinement bit or a group's symbol is about).
    void SetHighlights(std::vector<CoefficientAt> coefficients, bool last);
    // The band of the visit a step belongs to, framed apart; -1 for none.
    void SetVisitBand(int32_t band);

    const std::vector<int16_t>& Values() const { return values_; }
    const std::vector<CoefficientAt>& Highlighted() const { return highlighted_; }
    // The cell of plane column x, row y, in the grid's pixels.
    QRect CellRect(int32_t x, int32_t y) const;

    // Fills of a highlighted cell, of the one a step is about, of a significant one.
    static const QColor kHighlight;
    static const QColor kConcerned;
    static const QColor kSignificant;

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

  private:
    int32_t plane_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    std::vector<int16_t> values_;
    std::vector<int16_t> final_;
    std::vector<CutBand> bands_;
    std::vector<CoefficientAt> highlighted_;
    bool last_ = false;
    int32_t visitBand_ = -1;
};

class TCoderWalkthrough : public QDialog {
    Q_OBJECT
  public:
    // `original`: the working picture's control, from which blocks are cut and on which a
    // click picks one.
    explicit TCoderWalkthrough(TImage* original, QWidget* parent = nullptr);
    ~TCoderWalkthrough() override;

    const cWalkthrough& Walk() const { return walk_; }
    // Steps read so far: 0 to Walk().Steps().size().
    size_t Step() const { return step_; }
    void SetStep(size_t step);
    // The step's text as the explanation line gives it.
    static QString Explanation(const WalkStep& step);

    // "Built-in 8 x 8 example", "8 x 8 block of the picture", "16 x 16 block of the picture".
    QComboBox* Source;
    // The block's top-left in the working picture.
    QSpinBox* BlockX;
    QSpinBox* BlockY;
    // Checked, the next click on the working picture picks the block's top-left.
    QPushButton* Pick;
    QCheckBox* Colour;
    QSpinBox* Levels;
    // The plane the grid shows: it follows the steps.
    QComboBox* GridPlane;
    TCoefficientGrid* Grid;
    // A line a visit: its pass, plane, band and threshold, then the bits of each of its steps.
    QTextEdit* Bits;
    QLabel* Explained;
    QLabel* Coded;
    QLabel* Decoded;
    QPushButton* First;
    QPushButton* Back;
    QPushButton* Next;
    QPushButton* Last;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    // Compress the source chosen and start at step 0.
    void Rewalk();
    // The picture the source names; false (why in `error`) when the working picture has no
    // such block.
    bool SourcePicture(cImage& picture, QString& error) const;
    // The block framed on the working picture while the dialog shows it.
    void ShowBlock();
    void ShowStep();
    void ShowGrid();
    void ShowBits();

    QPointer<TImage> original_;
    cWalkthrough walk_;
    // Each plane's bands, as the stream's layout has them.
    std::vector<std::vector<CutBand>> bands_;
    size_t step_ = 0;
    QLabel* counter_;
};
