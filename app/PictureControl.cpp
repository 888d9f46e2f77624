// The picture control.
#include "app/PictureControl.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

QImage ScaledForScreen(const QImage& picture, QSize size) {
    // Qt's smooth scaler weighs pixels in 32-bit fixed point: a side it reduces comes out at
    // most 65536 pixels long (longer ones overflow and crash), and a side reduced more than
    // 256 times in one go loses its weights' precision, so larger reductions go in steps.
    constexpr int kLargestSmoothSide = 65536;
    constexpr int kLargestStep = 256;
    const auto next = [&](int from, int to) {
        return std::max(to, (from + kLargestStep - 1) / kLargestStep);
    };
    QImage reduced = picture;
    while (reduced.size() != size) {
        const QSize step(next(reduced.width(), size.width()),
                         next(reduced.height(), size.height()));
        const auto fits = [&](int from, int to) { return to >= from || to <= kLargestSmoothSide; };
        const bool smooth =
            fits(reduced.width(), step.width()) && fits(reduced.height(), step.height());
        reduced = reduced.scaled(step, Qt::IgnoreAspectRatio,
                                 smooth ? Qt::SmoothTransformation : Qt::FastTransformation);
    }
    return reduced;
}

TImage::TImage(QWidget* parent) : QWidget(parent) {
    // The scroll box around it reports the pixel under the pointer.
    setMouseTracking(true);
}

void TImage::SetPicture(const QImage& picture) {
    picture_ = picture;
    view_ = QImage();
    wiped_ = QImage();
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

void TImage::SetWipe(const QImage& other, const QString& leftName, const QString& rightName) {
    wiped_ = other;
    names_[0] = leftName;
    names_[1] = rightName;
    if (divider_ < 0 || divider_ > picture_.width()) divider_ = picture_.width() / 2;
    update();
}

void TImage::SetDivider(int column) {
    divider_ = std::clamp(column, 0, picture_.width());
    update();
}

double TImage::DividerX() const {
    return divider_ * scale_;
}

bool TImage::NearDivider(double x) const {
    return !wiped_.isNull() && std::abs(x - DividerX()) <= 4;
}

void TImage::mousePressEvent(QMouseEvent* event) {
    // Elsewhere a drag pans: the scroll box around takes it.
    if (event->button() != Qt::LeftButton || event->modifiers() != Qt::NoModifier ||
        !NearDivider(event->position().x())) {
        event->ignore();
        return;
    }
    draggingDivider_ = true;
}

void TImage::mouseMoveEvent(QMouseEvent* event) {
    const double x = event->position().x();
    if (draggingDivider_) {
        SetDivider(int(std::lround(x / scale_)));
        return;
    }
    if (NearDivider(x))
        setCursor(Qt::SplitHCursor);
    else
        unsetCursor();
    // The scroll box reports the pixel under the pointer.
    event->ignore();
}

void TImage::mouseReleaseEvent(QMouseEvent* event) {
    if (!draggingDivider_) {
        event->ignore();
        return;
    }
    draggingDivider_ = false;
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
    Draw(painter, shown, exposed, reduced_);
    if (!wiped_.isNull()) {
        // On a column boundary of the screen's pixels, whatever the display's scale.
        const double x = DividerX();
        painter.save();
        painter.setClipRect(QRectF(x, 0, width() - x, height()));
        Draw(painter, wiped_, exposed, reducedWiped_);
        painter.restore();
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
    if (wiped_.isNull()) return;
    // The divider, white between black lines, and the two names at the top of what the pane
    // shows, each on its own side.
    const double x = DividerX();
    painter.fillRect(QRectF(x - 1, 0, 3, height()), Qt::black);
    painter.fillRect(QRectF(x, 0, 1, height()), Qt::white);
    const int top = visibleRegion().boundingRect().top();
    painter.setPen(Qt::white);
    for (int side = 0; side < 2; ++side) {
        const QRect text = metrics.boundingRect(names_[side]).adjusted(-3, -1, 3, 1);
        const QRectF box(QPointF(side == 0 ? x - 2 - text.width() : x + 2, top + 2),
                         QSizeF(text.size()));
        painter.fillRect(box, QColor(0, 0, 0, 170));
        painter.drawText(box, Qt::AlignCenter, names_[side]);
    }
}

void TImage::Draw(QPainter& painter, const QImage& shown, const QRect& exposed, Reduced& reduced) {
    // Widget pixels a shown pixel takes, from the scale itself: the widget's size is rounded
    // to whole pixels, and 1:1 on a scaled display is half a widget pixel.
    const double fx = scale_ * picture_.width() / shown.width();
    const double fy = scale_ * picture_.height() / shown.height();
    // Reduced to the screen's pixels, which a scaled display has more of than the widget's.
    const qreal ratio = devicePixelRatioF();
    const QSize screen(std::max(1, int(std::lround(shown.width() * fx * ratio))),
                       std::max(1, int(std::lround(shown.height() * fy * ratio))));
    if (screen.width() < shown.width() || screen.height() < shown.height()) {
        if (reduced.Picture.size() != screen || reduced.Key != shown.cacheKey()) {
            reduced.Picture = ScaledForScreen(shown, screen);
            reduced.Picture.setDevicePixelRatio(ratio);
            reduced.Key = shown.cacheKey();
        }
        painter.drawImage(
            QPointF(exposed.topLeft()), reduced.Picture,
            QRectF(QPointF(exposed.topLeft()) * ratio, QSizeF(exposed.size()) * ratio));
    } else {
        reduced.Picture = QImage();
        // Only the shown pixels that the exposed area touches, each drawn as a block.
        const int left = std::max(0, int(std::floor(exposed.left() / fx)));
        const int top = std::max(0, int(std::floor(exposed.top() / fy)));
        const int right = std::min(shown.width(), int(std::ceil((exposed.right() + 1) / fx)));
        const int bottom = std::min(shown.height(), int(std::ceil((exposed.bottom() + 1) / fy)));
        const QRect source(left, top, right - left, bottom - top);
        painter.drawImage(QRectF(left * fx, top * fy, source.width() * fx, source.height() * fy),
                          shown, source);
    }
}
