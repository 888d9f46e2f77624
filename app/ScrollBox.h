// TScrollBox: the scroll box around a picture control, made a picture viewer: zoom about the
// pointer (Ctrl+wheel), fit to the pane or 1:1, pan by dragging or by the scroll bars, and the
// picture pixel under the pointer.
#pragma once

#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QScrollArea>

#include <optional>

class TImage;

class TScrollBox : public QScrollArea {
    Q_OBJECT
  public:
    explicit TScrollBox(QWidget* parent = nullptr);

    // How the zoom follows the pane: a picture larger than the pane is reduced to fit it (and
    // one that fits is shown 1:1), every picture fits the pane, or the zoom stays as it is set.
    enum class Fitting { Larger, Pane, Free };

    TImage* Picture() const;
    // The picture's scale in the widget's own (logical) pixels, and in the screen's: with a
    // display scaled 2 times, 1:1 (one screen pixel a picture pixel) is a Zoom of 0.5.
    double Zoom() const;
    double DeviceZoom() const;
    Fitting Fit() const { return fit_; }
    void SetFit(Fitting fit);
    // Zoom by whole steps (a quarter octave each) keeping the picture point at `anchor`, in
    // viewport coordinates, where it is.
    void ZoomBy(int steps, QPointF anchor);
    void ZoomBy(int steps);
    void FitToPane();
    // One screen pixel a picture pixel.
    void ActualSize();
    // The picture point at the viewport's top-left corner.
    QPointF Position() const;
    // Show the picture at that zoom from that point on; a zoom other than the present one no
    // longer follows the pane.
    void ShowAt(double zoom, QPointF position);
    // The zoom again as the fitting asks, after the picture or the pane changed.
    void Refit();
    // A scroll box whose view follows this one: fitting fits its pane too, so that the same
    // zoom shows the whole picture in both. Null for none.
    void SetCompanion(TScrollBox* companion);

    static constexpr double kMinZoom = 1.0 / 32;
    static constexpr double kMaxZoom = 64.0;

  signals:
    // The zoom or the position changed.
    void ViewChanged();
    // The picture pixel under the pointer; (-1, -1) when the pointer is off the picture.
    void PointerAt(QPoint pixel);
    // Shift and a drag draws a region: the rectangle of picture pixels it covers so far.
    void RegionDrawn(QRect region);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

  private:
    void SetZoom(double zoom, QPointF anchor);
    // The zoom at which the picture fills the viewport in one direction.
    double PaneZoom() const;
    double FittingZoom() const;
    void ScrollTo(QPointF topLeft);

    Fitting fit_ = Fitting::Larger;
    bool refitting_ = false;
    QPointer<TScrollBox> companion_;
    bool dragging_ = false;
    // Where a region being drawn started, in picture pixels; unset when none is.
    std::optional<QPoint> regionFrom_;
    // The picture pixel at a viewport position, not clipped to the picture.
    QPoint PixelAt(QPointF position) const;
    QPointF dragFrom_;
};
