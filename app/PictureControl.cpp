// The picture control.
#include "app/PictureControl.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

TImage::TImage(QWidget* parent) : QWidget(parent) {
    // The scroll box around it reports the pixel under the pointer.
    setMouseTracking(true);
}

void TImage::SetPicture(const QImage& picture) {
    picture_ = picture;
    view_ = QImage();
    Resize();
    emit PictureChanged();
}

void TImage::SetScale(double scale) {
    scale_ = scale;
    Resize();
}

void TImage::SetView(const QImage& view) {
    view_ = view;
    update();
}

void TImage::SetLabels(const QList<Label>& labels) {
    labels_ = labels;
    update();
}

void TImage::SetRegion(const QRect& region) {
    region_ = region;
    update();
}

void TImage::Resize() {
    if (picture_.isNull())
        resize(0, 0);
    else
        resize(std::max(1, int(std::lround(picture_.width() * scale_))),
               std::max(1, int(std::lround(picture_.height() * scale_))));
    update();
}

void TImage::paintEvent(QPaintEvent* event) {
    const QImage& shown = Shown();
    if (shown.isNull()) return;
    QPainter painter(this);
    const QRect exposed = event->rect();
    // Widget pixels a shown pixel takes, from the scale itself: the widget's size is rounded
    // to whole pixels, and 1:1 on a scaled display is half a widget pixel.
    const double fx = scale_ * picture_.width() / shown.width();
    const double fy = scale_ * picture_.height() / shown.height();
    // Reduced to the screen's pixels, which a scaled display has more of than the widget's.
    const qreal ratio = devicePixelRatioF();
    const QSize screen(std::max(1, int(std::lround(shown.width() * fx * ratio))),
                       std::max(1, int(std::lround(shown.height() * fy * ratio))));
    if (screen.width() < shown.width() || screen.height() < shown.height()) {
        if (reduced_.size() != screen || reducedKey_ != shown.cacheKey()) {
            reduced_ = shown.scaled(screen, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            reduced_.setDevicePixelRatio(ratio);
            reducedKey_ = shown.cacheKey();
        }
        painter.drawImage(
            QPointF(exposed.topLeft()), reduced_,
            QRectF(QPointF(exposed.topLeft()) * ratio, QSizeF(exposed.size()) * ratio));
    } else {
        reduced_ = QImage();
        // Only the shown pixels that the exposed area touches, each drawn as a block.
        const int left = std::max(0, int(std::floor(exposed.left() / fx)));
        const int top = std::max(0, int(std::floor(exposed.top() / fy)));
        const int right = std::min(shown.width(), int(std::ceil((exposed.right() + 1) / fx)));
        const int bottom = std::min(shown.height(), int(std::ceil((exposed.bottom() + 1) / fy)));
        const QRect source(left, top, right - left, bottom - top);
        painter.drawImage(QRectF(left * fx, top * fy, source.width() * fx, source.height() * fy),
                          shown, source);
    }
    if (!region_.isEmpty()) {
        // Black dashes over white: seen on any picture.
        const QRectF frame(region_.x() * scale_, region_.y() * scale_, region_.width() * scale_,
                           region_.height() * scale_);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::white, 0));
        painter.drawRect(frame.adjusted(0, 0, -1, -1));
        painter.setPen(QPen(Qt::black, 0, Qt::DashLine));
        painter.drawRect(frame.adjusted(0, 0, -1, -1));
    }
    if (labels_.isEmpty()) return;
    const QFontMetrics metrics = painter.fontMetrics();
    for (const Label& label : labels_) {
        const QRectF area(label.Area.left() * scale_, label.Area.top() * scale_,
                          label.Area.width() * scale_, label.Area.height() * scale_);
        painter.setPen(QPen(QColor(255, 220, 0), 0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(area.adjusted(0, 0, -1, -1));
        // A name goes only where it fits inside its band.
        const QRect text = metrics.boundingRect(label.Text).adjusted(-2, 0, 2, 0);
        if (text.width() + 2 > area.width() || text.height() + 2 > area.height()) continue;
        const QRectF box(area.topLeft() + QPointF(1, 1), QSizeF(text.size()));
        painter.fillRect(box, QColor(0, 0, 0, 160));
        painter.drawText(box, Qt::AlignCenter, label.Text);
    }
}
