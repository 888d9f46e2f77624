// TImage: the picture control. It holds one picture and paints it at a scale, sizing itself
// to the scaled picture; a view (a difference picture, coefficient magnitudes) may be shown in
// its place, framed, labelled areas over it, and a second picture of the same size wiped over
// its right part.
#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

class TImage : public QWidget {
    Q_OBJECT
  public:
    explicit TImage(QWidget* parent = nullptr);

    // An area of the picture, in picture pixels, framed and named over it.
    struct Label {
        QRectF Area;
        QString Text;
    };

    const QImage& Picture() const { return picture_; }
    // Replace the picture by a copy of `picture`; the control takes the picture's size at its
    // scale. A view shown before is dropped.
    void SetPicture(const QImage& picture);

    double Scale() const { return scale_; }
    // Screen pixels per picture pixel: nearest neighbour when magnified, smooth when reduced.
    void SetScale(double scale);

    // Shown instead of the picture, stretched over it when its size differs (a chroma plane of
    // half the width); a null image shows the picture again.
    void SetView(const QImage& view);
    const QImage& Shown() const { return view_.isNull() ? picture_ : view_; }

    void SetLabels(const QList<Label>& labels);
    const QList<Label>& Labels() const { return labels_; }
    // A rectangle of picture pixels drawn over the picture with a dashed frame; an empty
    // rectangle for none.
    void SetRegion(const QRect& region);
    QRect Region() const { return region_; }

    // A wipe: `other` over the columns from the divider on, the shown picture left of it, each
    // named at the top; a null picture for none. The divider stays where it was dragged.
    void SetWipe(const QImage& other, const QString& leftName, const QString& rightName);
    const QImage& Wiped() const { return wiped_; }
    // The first picture column of the wiped picture; a drag near the divider moves it.
    int Divider() const { return divider_; }
    void SetDivider(int column);

  signals:
    // The picture was replaced: its size may have changed.
    void PictureChanged();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    // The shown picture reduced smoothly to the control's size, made once per scale.
    struct Reduced {
        QImage Picture;
        qint64 Key = 0;
    };
    void Resize();
    void Draw(QPainter& painter, const QImage& shown, const QRect& exposed, Reduced& reduced);
    // The divider's widget column, and whether a pointer at `x` grabs it.
    double DividerX() const;
    bool NearDivider(double x) const;
    QImage picture_;
    QImage view_;
    double scale_ = 1.0;
    QList<Label> labels_;
    QRect region_;
    Reduced reduced_;
    QImage wiped_;
    Reduced reducedWiped_;
    QString names_[2];
    int divider_ = -1;
    bool draggingDivider_ = false;
};

// `picture` scaled to `size` for the screen, smoothly where Qt's smooth scaler can take the
// reduction and by nearest pixels where it cannot.
QImage ScaledForScreen(const QImage& picture, QSize size);
