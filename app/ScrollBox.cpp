// The picture viewer's scroll box.
#include "app/ScrollBox.h"

#include "app/PictureControl.h"

#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

TScrollBox::TScrollBox(QWidget* parent) : QScrollArea(parent) {
    viewport()->setMouseTracking(true);
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()})
        connect(bar, &QScrollBar::valueChanged, this, &TScrollBox::ViewChanged);
}

TImage* TScrollBox::Picture() const {
    return qobject_cast<TImage*>(widget());
}

double TScrollBox::Zoom() const {
    const TImage* picture = Picture();
    return picture ? picture->Scale() : 1.0;
}

QPointF TScrollBox::Position() const {
    return QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value()) / Zoom();
}

void TScrollBox::ScrollTo(QPointF topLeft) {
    horizontalScrollBar()->setValue(int(std::lround(topLeft.x())));
    verticalScrollBar()->setValue(int(std::lround(topLeft.y())));
}

void TScrollBox::SetZoom(double zoom, QPointF anchor) {
    TImage* picture = Picture();
    if (!picture) return;
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    const QPointF point = (anchor - QPointF(picture->pos())) / picture->Scale();
    picture->SetScale(zoom);
    ScrollTo(point * zoom - anchor);
    emit ViewChanged();
}

double TScrollBox::DeviceZoom() const {
    return Zoom() * devicePixelRatioF();
}

void TScrollBox::ZoomBy(int steps, QPointF anchor) {
    // Zooms on a grid of quarter octaves of screen pixels, so that 1:1 and the powers of two
    // are always met.
    const double grid = 4 * std::log2(DeviceZoom());
    const double from = steps > 0 ? std::floor(grid + 1e-9) : std::ceil(grid - 1e-9);
    fit_ = Fitting::Free;
    SetZoom(std::exp2((from + steps) / 4) / devicePixelRatioF(), anchor);
}

void TScrollBox::ZoomBy(int steps) {
    ZoomBy(steps, QPointF(viewport()->width(), viewport()->height()) / 2);
}

void TScrollBox::SetFit(Fitting fit) {
    fit_ = fit;
    Refit();
}

void TScrollBox::FitToPane() {
    fit_ = Fitting::Pane;
    Refit();
}

void TScrollBox::ActualSize() {
    fit_ = Fitting::Free;
    SetZoom(1.0 / devicePixelRatioF(), QPointF(viewport()->width(), viewport()->height()) / 2);
}

void TScrollBox::ShowAt(double zoom, QPointF position) {
    TImage* picture = Picture();
    if (!picture) return;
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    // Following a view of the same zoom keeps the fitting: only the position moves.
    if (zoom != picture->Scale()) fit_ = Fitting::Free;
    picture->SetScale(zoom);
    ScrollTo(position * picture->Scale());
    emit ViewChanged();
}

double TScrollBox::PaneZoom() const {
    const TImage* picture = Picture();
    const QSize size = picture ? picture->Picture().size() : QSize();
    if (size.isEmpty()) return kMaxZoom;
    return std::min(double(viewport()->width()) / size.width(),
                    double(viewport()->height()) / size.height());
}

double TScrollBox::FittingZoom() const {
    double zoom = PaneZoom();
    if (companion_) zoom = std::min(zoom, companion_->PaneZoom());
    if (fit_ == Fitting::Larger) zoom = std::min(1.0, zoom);
    return std::min(zoom, kMaxZoom);
}

void TScrollBox::SetCompanion(TScrollBox* companion) {
    companion_ = companion;
    Refit();
}

void TScrollBox::Refit() {
    // Turning the scroll bars off and on resizes the viewport, which calls this again: the
    // zoom is set once, for the viewport without bars, or a picture that still overflows the
    // pane at the smallest zoom would bring its bar back and refit without end.
    if (refitting_ || fit_ == Fitting::Free || !Picture() || Picture()->Picture().isNull()) return;
    const QScopedValueRollback<bool> refitting(refitting_, true);
    // Without scroll bars the whole viewport is the pane.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SetZoom(FittingZoom(), QPointF());
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void TScrollBox::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    Refit();
    // Its fitting takes this pane into account.
    if (companion_) companion_->Refit();
}

void TScrollBox::wheelEvent(QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QScrollArea::wheelEvent(event);
        return;
    }
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0) ZoomBy(steps, event->position());
    event->accept();
}

QPoint TScrollBox::PixelAt(QPointF position) const {
    const TImage* picture = Picture();
    const QPointF at = (position - QPointF(picture->pos())) / picture->Scale();
    return QPoint(int(std::floor(at.x())), int(std::floor(at.y())));
}

void TScrollBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QScrollArea::mousePressEvent(event);
    if (event->modifiers() & Qt::ShiftModifier && Picture() && !Picture()->Picture().isNull()) {
        regionFrom_ = PixelAt(event->position());
        return;
    }
    dragging_ = true;
    dragFrom_ = event->position();
    viewport()->setCursor(Qt::ClosedHandCursor);
}

void TScrollBox::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) {
        const QPointF moved = event->position() - dragFrom_;
        dragFrom_ = event->position();
        ScrollTo(QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value()) - moved);
    }
    const TImage* picture = Picture();
    if (!picture || picture->Picture().isNull()) return;
    const QPoint pixel = PixelAt(event->position());
    emit PointerAt(picture->Picture().rect().contains(pixel) ? pixel : QPoint(-1, -1));
    // The region covers every pixel from where the drag began to the one under the pointer.
    if (regionFrom_)
        emit RegionDrawn(
            QRect(*regionFrom_, pixel).normalized().intersected(picture->Picture().rect()));
}

void TScrollBox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QScrollArea::mouseReleaseEvent(event);
    regionFrom_.reset();
    dragging_ = false;
    viewport()->unsetCursor();
}

bool TScrollBox::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Leave) emit PointerAt(QPoint(-1, -1));
    return QScrollArea::viewportEvent(event);
}
