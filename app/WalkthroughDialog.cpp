// The coder walkthrough: a tiny picture's stream stepped through group by group.
#include "app/WalkthroughDialog.h"

#include "app/PictureControl.h"
#include "codec/PrefixDecoder.h"
#include "shell/Picture.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QTextEdit>
#include <QToolTip>

#include <algorithm>
#include <array>
#include <bit>

namespace {

// One grid cell in widget pixels: wide enough for a signed coefficient in the fixed font.
constexpr int kCellWidth = 32;
constexpr int kCellHeight = 22;
// Room for the column numbers above the grid and the row numbers left of it.
constexpr int kHeaderHeight = 16;
constexpr int kHeaderWidth = 24;
// The side of the blocks shown in screen pixels: each pixel of an 8 x 8 block 24 pixels wide,
// of a 16 x 16 one 12.
constexpr int kBlockShown = 192;
// The built-in example has this side; SideOf returns it for source 0.
constexpr int kExampleSide = 8;

const char* const kPlaneNames[] = {"Y", "U", "V"};

QString PlaneName(int32_t plane) {
    // Only planes 0 to 2 have names; the index is not checked.
    return QString::fromLatin1(kPlaneNames[plane]);
}

// The side of the source's block: the example's, or the block cut from the working picture.
int32_t SideOf(int source) {
    // The source values follow the Source combo's item order: 0 is the example, 1 the 8 x 8 block
    // and 2 the 16 x 16 block.
    return source == 2 ? 16 : kExampleSide;
}

// A block enlarged with every pixel a square.
QPixmap Enlarged(const QImage& block) {
    // The factor is an integer, 192 / 8 = 24 or 192 / 16 = 12, so each pixel becomes an exact
    // square. Fast transformation copies pixels without blending them, and max(1, ...) avoids
    // dividing by zero for an image of width 0.
    return QPixmap::fromImage(
        block.scaled(block.size() * (kBlockShown / std::max(1, block.width())),
                     Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

// "+16" or "-16".
QString Signed(int32_t value) {
    // Zero and negative values come from QString::number, so 0 shows with no sign.
    return value > 0 ? QStringLiteral("+%1").arg(value) : QString::number(value);
}

QString Where(const CoefficientAt& c) {
    return QStringLiteral("(%1, %2)").arg(c.X).arg(c.Y);
}

} // namespace

// The "concerned" colour is also the background of the current step's bits in ShowBits, so the
// grid and the bit list mark the same step alike.
const QColor TCoefficientGrid::kHighlight(255, 226, 138);
const QColor TCoefficientGrid::kConcerned(255, 150, 50);
const QColor TCoefficientGrid::kSignificant(222, 240, 222);

TCoefficientGrid::TCoefficientGrid(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("WalkGrid"));
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TCoefficientGrid::SetPlane(int32_t plane, std::vector<int16_t> values,
                                std::vector<int16_t> final, int32_t width, int32_t height,
                                std::vector<CutBand> bands) {
    // Only a change of size calls updateGeometry, which makes the layout ask sizeHint again; a new
    // step on the same plane only repaints.
    const bool resized = width != width_ || height != height_;
    plane_ = plane;
    values_ = std::move(values);
    final_ = std::move(final);
    width_ = width;
    height_ = height;
    bands_ = std::move(bands);
    if (resized) updateGeometry();
    update();
}

void TCoefficientGrid::SetHighlights(std::vector<CoefficientAt> coefficients, bool last) {
    highlighted_ = std::move(coefficients);
    last_ = last;
    update();
}

void TCoefficientGrid::SetVisitBand(int32_t band) {
    visitBand_ = band;
    update();
}

QRect TCoefficientGrid::CellRect(int32_t x, int32_t y) const {
    return QRect(kHeaderWidth + x * kCellWidth, kHeaderHeight + y * kCellHeight, kCellWidth,
                 kCellHeight);
}

QSize TCoefficientGrid::sizeHint() const {
    // The extra 2 pixels leave room for the frames around the bands, which are 2 pixels wide and
    // stand out past the last cell.
    return QSize(kHeaderWidth + width_ * kCellWidth + 2, kHeaderHeight + height_ * kCellHeight + 2);
}

void TCoefficientGrid::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Painting order matters: the headers, then the cell fills, then the highlights, then the
    // numbers, so that highlights never cover a value, and last the band frames on top.
    painter.fillRect(rect(), palette().window());
    painter.setPen(palette().color(QPalette::WindowText));
    for (int32_t x = 0; x < width_; ++x)
        painter.drawText(QRect(CellRect(x, 0).left(), 0, kCellWidth, kHeaderHeight),
                         Qt::AlignCenter, QString::number(x));
    for (int32_t y = 0; y < height_; ++y)
        painter.drawText(QRect(0, CellRect(0, y).top(), kHeaderWidth - 4, kCellHeight),
                         Qt::AlignRight | Qt::AlignVCenter, QString::number(y));
    for (int32_t y = 0; y < height_; ++y)
        for (int32_t x = 0; x < width_; ++x) {
            const QRect cell = CellRect(x, y);
            // The values are row-major and must hold width_ * height_ entries; final_ must match
            // for the tooltip.
            const int16_t value = values_[size_t(y) * size_t(width_) + size_t(x)];
            painter.fillRect(cell, value != 0 ? kSignificant : QColor(Qt::white));
            painter.setPen(QColor(210, 210, 210));
            painter.drawRect(cell.adjusted(0, 0, -1, -1));
        }
    for (size_t i = 0; i < highlighted_.size(); ++i) {
        // When last_ is set, only the final highlighted coefficient, the one the step decided,
        // gets the stronger colour.
        const bool concerned = last_ && i + 1 == highlighted_.size();
        const QRect cell = CellRect(highlighted_[i].X, highlighted_[i].Y);
        // The highlight is inset by a pixel, so the grey cell border stays visible.
        painter.fillRect(cell.adjusted(1, 1, -1, -1), concerned ? kConcerned : kHighlight);
    }
    for (int32_t y = 0; y < height_; ++y)
        for (int32_t x = 0; x < width_; ++x) {
            const int16_t value = values_[size_t(y) * size_t(width_) + size_t(x)];
            painter.setPen(value != 0 ? QColor(Qt::black) : QColor(150, 150, 150));
            painter.drawText(CellRect(x, y), Qt::AlignCenter, QString::number(value));
        }
    // The bands framed, each by a line two pixels wide, the band visited last over the others.
    painter.setBrush(Qt::NoBrush);
    const CutBand* visited = nullptr;
    // Right() and Bottom() are exclusive, so the frame spans from the top-left cell to cell
    // (Right() - 1, Bottom() - 1). A band at X 4, Y 0 of size 4 x 4 frames cells 4 to 7 in both
    // directions.
    const auto frame = [&](const BandRect& r) {
        painter.drawRect(QRect(CellRect(r.X, r.Y).topLeft(),
                               CellRect(r.Right() - 1, r.Bottom() - 1).bottomRight()));
    };
    painter.setPen(QPen(QColor(40, 40, 120), 2));
    for (const CutBand& band : bands_) {
        // Bands of area 0 are skipped, so no frame is drawn for an empty band.
        if (band.Rect.Area() == 0) continue;
        if (band.Band == visitBand_) visited = &band;
        frame(band.Rect);
    }
    // The visited band is drawn again after the loop, thicker and orange, so the frames of its
    // neighbours cannot hide it.
    if (visited) {
        painter.setPen(QPen(QColor(230, 90, 0), 3));
        frame(visited->Rect);
    }
}

bool TCoefficientGrid::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    const QPoint at = static_cast<QHelpEvent*>(event)->pos();
    // Integer division truncates toward zero, so a point in the header gives cell 0. For example,
    // x 10 gives (10 - 24) / 32 = 0. That is why the header edges are tested on the raw position
    // below.
    const int32_t x = (at.x() - kHeaderWidth) / kCellWidth;
    const int32_t y = (at.y() - kHeaderHeight) / kCellHeight;
    if (at.x() < kHeaderWidth || at.y() < kHeaderHeight || x >= width_ || y >= height_) {
        QToolTip::hideText();
        // The event counts as handled, so no tooltip is shown outside the cells.
        event->ignore();
        return true;
    }
    QString band;
    // When bands overlap, the last one holding the cell names it; when none holds it, the name
    // stays empty.
    for (const CutBand& b : bands_)
        if (x >= b.Rect.X && x < b.Rect.Right() && y >= b.Rect.Y && y < b.Rect.Bottom())
            band = QString::fromStdString(b.Name);
    const size_t i = size_t(y) * size_t(width_) + size_t(x);
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(),
                       QStringLiteral("%1 %2, band %3: %4 now, %5 at the stream's end")
                           .arg(PlaneName(plane_), Where({x, y}), band)
                           .arg(values_[i])
                           .arg(final_[i]),
                       this);
    return true;
}

TCoderWalkthrough::TCoderWalkthrough(TImage* original, QWidget* parent)
    : QDialog(parent), original_(original) {
    setObjectName(QStringLiteral("CoderWalkthroughDialog"));
    setWindowTitle(QStringLiteral("Coder Walkthrough"));
    // The dialog is not modal, so the original picture can still be clicked while picking a block.
    setModal(false);

    Source = new QComboBox(this);
    Source->setObjectName(QStringLiteral("WalkSource"));
    Source->addItems({QStringLiteral("Built-in 8 x 8 example"),
                      QStringLiteral("8 x 8 block of the picture"),
                      QStringLiteral("16 x 16 block of the picture")});
    BlockX = new QSpinBox(this);
    BlockX->setObjectName(QStringLiteral("WalkX"));
    BlockY = new QSpinBox(this);
    BlockY->setObjectName(QStringLiteral("WalkY"));
    Pick = new QPushButton(QStringLiteral("&Pick on picture"), this);
    Pick->setObjectName(QStringLiteral("WalkPick"));
    Pick->setCheckable(true);
    Pick->setToolTip(QStringLiteral("The next click on the original picture picks the block's "
                                    "top-left corner"));
    Colour = new QCheckBox(QStringLiteral("&Colour"), this);
    Colour->setObjectName(QStringLiteral("WalkColour"));
    Colour->setChecked(true);
    Colour->setToolTip(QStringLiteral("Code U and V too; unchecked, Y alone"));
    Levels = new QSpinBox(this);
    Levels->setObjectName(QStringLiteral("WalkLevels"));
    // The number of levels is kept to 1 to 3 here; the walk gets this value as it stands.
    Levels->setRange(1, 3);
    Levels->setValue(2);
    GridPlane = new QComboBox(this);
    GridPlane->setObjectName(QStringLiteral("WalkPlane"));
    GridPlane->setToolTip(QStringLiteral("The plane the grid shows; it follows the steps"));
    Grid = new TCoefficientGrid(this);
    Bits = new QTextEdit(this);
    Bits->setObjectName(QStringLiteral("WalkBits"));
    Bits->setReadOnly(true);
    Bits->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Bits->setFocusPolicy(Qt::NoFocus);
    Bits->setMinimumHeight(160);
    Explained = new QLabel(this);
    Explained->setObjectName(QStringLiteral("WalkExplanation"));
    Explained->setWordWrap(true);
    Explained->setTextFormat(Qt::RichText);
    // Three lines are reserved, so the layout does not jump when the explanation grows.
    Explained->setMinimumHeight(3 * fontMetrics().height());
    Explained->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    Coded = new QLabel(this);
    Coded->setObjectName(QStringLiteral("WalkCoded"));
    Decoded = new QLabel(this);
    Decoded->setObjectName(QStringLiteral("WalkDecoded"));
    for (QLabel* block : {Coded, Decoded}) {
        block->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        block->setMinimumSize(kBlockShown, kBlockShown);
    }
    counter_ = new QLabel(this);
    counter_->setObjectName(QStringLiteral("WalkCounter"));
    const auto button = [this](const QString& text, const char* name, const QString& tip) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        // Auto-default is off, so Enter does not press a step button.
        b->setAutoDefault(false);
        b->setToolTip(tip);
        return b;
    };
    First = button(QStringLiteral("&First"), "WalkFirst", QStringLiteral("Before the first step"));
    Back = button(QStringLiteral("&Back"), "WalkBack", QStringLiteral("One step back (Left)"));
    Next = button(QStringLiteral("&Next"), "WalkNext", QStringLiteral("One step on (Right)"));
    Last = button(QStringLiteral("L&ast"), "WalkLast", QStringLiteral("After the last step"));

    auto* source = new QHBoxLayout;
    const auto label = [this](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };
    source->addWidget(label(QStringLiteral("&Source:"), Source));
    source->addWidget(Source);
    source->addWidget(label(QStringLiteral("&x:"), BlockX));
    source->addWidget(BlockX);
    source->addWidget(label(QStringLiteral("&y:"), BlockY));
    source->addWidget(BlockY);
    source->addWidget(Pick);
    source->addSpacing(12);
    source->addWidget(Colour);
    source->addWidget(label(QStringLiteral("&Levels:"), Levels));
    source->addWidget(Levels);
    source->addStretch();

    auto* gridColumn = new QVBoxLayout;
    auto* gridTitle = new QHBoxLayout;
    gridTitle->addWidget(new QLabel(QStringLiteral("Coefficients after these bits, plane"), this));
    gridTitle->addWidget(GridPlane);
    gridTitle->addStretch();
    gridColumn->addLayout(gridTitle);
    gridColumn->addWidget(Grid);
    gridColumn->addStretch();
    auto* blocks = new QGridLayout;
    blocks->addWidget(new QLabel(QStringLiteral("Coded"), this), 0, 0);
    blocks->addWidget(new QLabel(QStringLiteral("Decoded after these bits"), this), 0, 1);
    blocks->addWidget(Coded, 1, 0);
    blocks->addWidget(Decoded, 1, 1);
    blocks->setRowStretch(2, 1);
    auto* middle = new QHBoxLayout;
    middle->addLayout(gridColumn);
    middle->addSpacing(12);
    middle->addLayout(blocks);
    middle->addStretch();

    auto* steps = new QHBoxLayout;
    for (QPushButton* b : {First, Back, Next, Last})
        steps->addWidget(b);
    steps->addWidget(counter_);
    steps->addStretch();
    auto* close = button(QStringLiteral("Close"), "WalkClose", QString());
    steps->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(source);
    layout->addLayout(middle);
    layout->addWidget(Explained);
    layout->addWidget(Bits, 1);
    layout->addLayout(steps);

    connect(First, &QPushButton::clicked, this, [this] { SetStep(0); });
    // Back from step 0 stays at 0; SetStep clamps any step past the end.
    connect(Back, &QPushButton::clicked, this, [this] { SetStep(step_ > 0 ? step_ - 1 : 0); });
    connect(Next, &QPushButton::clicked, this, [this] { SetStep(step_ + 1); });
    // Steps().size() is the state after the last step.
    connect(Last, &QPushButton::clicked, this, [this] { SetStep(walk_.Steps().size()); });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    // The shortcuts click the buttons, so when Back or Next is disabled, the key does nothing.
    for (auto [key, target] : {std::pair{Qt::Key_Left, Back}, std::pair{Qt::Key_Right, Next}}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, target, &QPushButton::click);
    }
    // Any change of the source, block position, colour or levels starts the walk again at step 0.
    connect(Source, &QComboBox::currentIndexChanged, this, &TCoderWalkthrough::Rewalk);
    connect(BlockX, &QSpinBox::valueChanged, this, &TCoderWalkthrough::Rewalk);
    connect(BlockY, &QSpinBox::valueChanged, this, &TCoderWalkthrough::Rewalk);
    connect(Colour, &QCheckBox::toggled, this, &TCoderWalkthrough::Rewalk);
    connect(Levels, &QSpinBox::valueChanged, this, &TCoderWalkthrough::Rewalk);
    // Another plane only redraws the grid, at the current step.
    connect(GridPlane, &QComboBox::currentIndexChanged, this, &TCoderWalkthrough::ShowGrid);
    connect(Pick, &QPushButton::toggled, this, [this](bool picking) {
        if (!original_) return;
        // Unset again, so that the viewer's own cursors (the hand of a drag) show.
        if (picking)
            original_->setCursor(Qt::CrossCursor);
        else
            original_->unsetCursor();
    });
    if (original_) {
        // The filter catches mouse presses on the picture while Pick is checked.
        original_->installEventFilter(this);
        // Another picture opened: the block is cut from it.
        connect(original_, &TImage::PictureChanged, this, [this] {
            // The built-in example does not depend on the picture, so only a picture block is
            // walked again.
            if (Source->currentIndex() > 0) Rewalk();
        });
    }
    Rewalk();
}

TCoderWalkthrough::~TCoderWalkthrough() {
    // The block's mark is taken off the picture when the dialog goes away.
    if (original_) original_->SetLabels({});
}

bool TCoderWalkthrough::eventFilter(QObject* watched, QEvent* event) {
    // Events other than a left press on the picture while picking pass on unchanged.
    if (watched != original_ || !Pick->isChecked() || event->type() != QEvent::MouseButtonPress)
        return QDialog::eventFilter(watched, event);
    const auto* press = static_cast<QMouseEvent*>(event);
    if (press->button() != Qt::LeftButton) return QDialog::eventFilter(watched, event);
    // The press picks; it starts no drag of the picture.
    const QPointF pixel = press->position() / original_->Scale();
    Pick->setChecked(false);
    // With the signals blocked, changing the source, range and values does not start several
    // walks; a single Rewalk follows.
    const QSignalBlocker blockX(BlockX), blockY(BlockY), blockSource(Source);
    // The built-in example has no block to pick, so a pick switches to the 8 x 8 block.
    if (Source->currentIndex() == 0) Source->setCurrentIndex(1);
    const int side = SideOf(Source->currentIndex());
    const QSize size = original_->Picture().size();
    // The ranges are set before the values, so a click near the edge is clamped to keep the block
    // inside. Example: for a picture 100 wide and side 16, the range is 0 to 84, and a click at x
    // 95 gives 84.
    BlockX->setRange(0, std::max(0, size.width() - side));
    BlockY->setRange(0, std::max(0, size.height() - side));
    BlockX->setValue(int(pixel.x()));
    BlockY->setValue(int(pixel.y()));
    Rewalk();
    // The keys step through the new walk at once.
    activateWindow();
    // Returning true uses up the press, so the picture does not start a drag.
    return true;
}

void TCoderWalkthrough::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The block's mark depends on isVisible, so it is drawn again when the dialog appears.
    ShowBlock();
}

void TCoderWalkthrough::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    Pick->setChecked(false);
    // Unchecking Pick also restores the picture's own cursor; the mark goes away while hidden.
    if (original_) original_->SetLabels({});
}

bool TCoderWalkthrough::SourcePicture(cImage& picture, QString& error) const {
    const int source = Source->currentIndex();
    if (source == 0) {
        WalkthroughExample(picture);
        return true;
    }
    const int side = SideOf(source);
    const QImage whole = original_ ? original_->Picture() : QImage();
    // A missing picture is a null image of width 0, so it also ends here with the error.
    if (whole.width() < side || whole.height() < side) {
        error = QStringLiteral("The picture has no %1 x %1 block.").arg(side);
        return false;
    }
    // The spin box ranges keep the block inside the picture, so the copy needs no padding; it is
    // converted to 8-bit RGB before it is read.
    ReadPictureRGB(picture, whole.copy(BlockX->value(), BlockY->value(), side, side)
                                .convertToFormat(QImage::Format_RGB888));
    return true;
}

void TCoderWalkthrough::ShowBlock() {
    if (!original_) return;
    const int source = Source->currentIndex();
    const int side = SideOf(source);
    // The mark is shown only for a picture block while the dialog is visible.
    if (source == 0 || !isVisible())
        original_->SetLabels({});
    else
        original_->SetLabels({{QRectF(BlockX->value(), BlockY->value(), side, side),
                               QStringLiteral("walkthrough")}});
}

void TCoderWalkthrough::Rewalk() {
    const int source = Source->currentIndex();
    const int side = SideOf(source);
    const QSize size = original_ ? original_->Picture().size() : QSize();
    {
        // The signals are blocked so that a narrower range, which may clamp a value, does not call
        // Rewalk again from within itself.
        const QSignalBlocker blockX(BlockX), blockY(BlockY);
        BlockX->setRange(0, std::max(0, size.width() - side));
        BlockY->setRange(0, std::max(0, size.height() - side));
    }
    // The block position only applies to the picture sources.
    for (QWidget* control : {static_cast<QWidget*>(BlockX), static_cast<QWidget*>(BlockY)})
        control->setEnabled(source > 0);
    ShowBlock();

    cImage picture;
    QString error;
    // The old bands and step are dropped first, so a failure below leaves nothing stale for
    // ShowGrid.
    bands_.clear();
    step_ = 0;
    if (SourcePicture(picture, error)) {
        Coded->setPixmap(Enlarged(PictureFromImage(picture)));
        CodecParams params;
        params.Color = Colour->isChecked() ? 1 : 0;
        params.Levels = Levels->value();
        // After a walk succeeds, its stream is opened with the prefix decoder, and the coefficient
        // cut over the stream's whole length gives each plane's bands for the grid frames. A
        // failure there fills the error from the decoder instead.
        if (walk_.Walk(picture, params)) {
            cPrefixDecoder layout;
            CoefficientCut cut;
            const std::vector<uint32_t>& stream = walk_.Stream();
            if (layout.Open(stream.data(), static_cast<int32_t>(stream.size())) &&
                layout.Coefficients(layout.Length(), cut))
                for (CutPlane& plane : cut.Planes)
                    bands_.push_back(std::move(plane.Bands));
            else
                error = QString::fromStdString(layout.Error);
        } else {
            error = QString::fromStdString(walk_.Error);
        }
    } else {
        // When there is no source picture, the walk is emptied and the coded block is cleared.
        walk_ = cWalkthrough();
        Coded->clear();
    }
    {
        // While the plane list is refilled, no signal reaches ShowGrid; it is called later from
        // ShowStep.
        const QSignalBlocker block(GridPlane);
        GridPlane->clear();
        for (size_t p = 0; p < bands_.size(); ++p)
            GridPlane->addItem(PlaneName(int32_t(p)));
    }
    // Either an error or no bands clears every view and disables the step buttons; the explanation
    // shows the error text, escaped because the label shows rich text.
    if (!error.isEmpty() || bands_.empty()) {
        walk_ = cWalkthrough();
        Grid->SetPlane(0, {}, {}, 0, 0, {});
        Grid->SetHighlights({}, false);
        Decoded->clear();
        Bits->clear();
        counter_->clear();
        Explained->setText(error.toHtmlEscaped());
        for (QPushButton* b : {First, Back, Next, Last})
            b->setEnabled(false);
        return;
    }
    ShowStep();
}

void TCoderWalkthrough::SetStep(size_t step) {
    // The step is clamped to the number of steps, so Next past the end stays at the end.
    step_ = std::min(step, walk_.Steps().size());
    ShowStep();
}

QString TCoderWalkthrough::Explanation(const WalkStep& s) {
    // A step with no coefficients uses a default-constructed position.
    const CoefficientAt at = s.Coefficients.empty() ? CoefficientAt{} : s.Coefficients.back();
    const int32_t t = s.Threshold;
    const int32_t zeros = s.Zeros;
    switch (s.Kind) {
    case StepKind::Refinement:
        return s.Bits == "1"
                   ? QStringLiteral("Refinement bit 1: the coefficient at %1 moves away from 0 by "
                                    "the threshold, %2: %3 becomes %4.")
                         .arg(Where(at))
                         .arg(t)
                         .arg(s.Before)
                         .arg(s.After)
                   : QStringLiteral("Refinement bit 0: the coefficient at %1 stays %2; its bit "
                                    "of %3 is 0.")
                         .arg(Where(at))
                         .arg(s.Before)
                         .arg(t);
    case StepKind::Flag:
        return s.Bits == "1"
                   ? QStringLiteral("Flag 1: some coefficient of the band becomes significant at "
                                    "threshold %1; k and the run-length groups follow.")
                         .arg(t)
                   : QStringLiteral("Flag 0: no coefficient of the band becomes significant at "
                                    "threshold %1; the visit ends.")
                         .arg(t);
    case StepKind::K:
        // Example: k = 3 means a 0 group stands for 8 coefficients.
        return QStringLiteral("k = %1: a 0 group stands for 2^k = %2 coefficients that stay "
                              "insignificant; a 1 group gives a run of fewer in %1 bits, then "
                              "a coefficient that becomes significant.")
            .arg(s.K)
            .arg(1 << s.K);
    case StepKind::Zeros:
        // Fewer than 2^k zeros in a 0 group means the band ended before the group was full.
        return zeros < (1 << s.K)
                   ? QStringLiteral("0 group: the last %1 coefficient(s) of the band stay "
                                    "insignificant.")
                         .arg(zeros)
                   : QStringLiteral("0 group: %1 coefficient(s) stay insignificant.").arg(zeros);
    case StepKind::Group:
        return s.Changed
                   ? QStringLiteral("1 group: a run of %1 (in %2 bits) that stay insignificant, "
                                    "then the coefficient at %3 becomes significant with sign "
                                    "bit %4: %5.")
                         .arg(zeros)
                         .arg(s.K)
                         .arg(Where(at))
                         .arg(QChar::fromLatin1(s.Bits.back()))
                         .arg(Signed(s.After))
                   : QStringLiteral("1 group: its run of %1 reaches past the band's end; the "
                                    "coefficients left stay insignificant.")
                         .arg(zeros);
    }
    // This return is reached only for a kind not in the switch.
    return QString();
}

void TCoderWalkthrough::ShowStep() {
    const std::vector<WalkStep>& steps = walk_.Steps();
    First->setEnabled(step_ > 0);
    Back->setEnabled(step_ > 0);
    Next->setEnabled(step_ < steps.size());
    Last->setEnabled(step_ < steps.size());
    counter_->setText(QStringLiteral("Step %1 of %2").arg(step_).arg(steps.size()));
    // Step 0 shows no step, only a summary of the whole walk; its bit count sums the bits of every
    // step.
    if (step_ == 0) {
        const CodecParams& params = walk_.Params();
        qsizetype bits = 0;
        for (const WalkStep& s : steps)
            bits += qsizetype(s.Bits.size());
        Explained->setText(
            QStringLiteral("<b>Before the first step</b>: the header's 68 bits say the picture "
                           "is %1 x %2, %3, over %4 level(s); every coefficient is 0. The "
                           "stream after the header is %5 bits in %6 steps.")
                .arg(walk_.Width())
                .arg(walk_.Height())
                .arg(params.Color ? QStringLiteral("colour") : QStringLiteral("grey"))
                .arg(params.Levels)
                .arg(bits)
                .arg(steps.size()));
    } else {
        // step_ counts the steps already read, so the current step is at index step_ - 1.
        const WalkStep& s = steps[step_ - 1];
        {
            const QSignalBlocker block(GridPlane);
            // The plane combo follows the step without a signal; ShowGrid is called below.
            GridPlane->setCurrentIndex(s.Plane);
        }
        Explained->setText(
            QStringLiteral("<b>%1</b> <tt>%2</tt>, pass %3, %4 %5, bit plane %6 (threshold %7), "
                           "at bit %8<br>%9")
                .arg(QString::fromLatin1(StepKindName(s.Kind)), QString::fromStdString(s.Bits))
                .arg(s.Pass)
                .arg(PlaneName(s.Plane), QString::fromStdString(s.BandName))
                .arg(std::bit_width(unsigned(s.Threshold)) - 1)
                .arg(s.Threshold)
                .arg(s.StartBit)
                .arg(Explanation(s).toHtmlEscaped()));
    }
    ShowGrid();
    cImage picture;
    if (walk_.Picture(step_, picture))
        Decoded->setPixmap(Enlarged(PictureFromImage(picture)));
    else
        Decoded->clear();
    ShowBits();
}

void TCoderWalkthrough::ShowGrid() {
    // An empty plane combo returns -1, which becomes 0; the bands_ check then stops when there are
    // no planes.
    const size_t p = size_t(std::max(0, GridPlane->currentIndex()));
    if (p >= bands_.size()) return;
    // The coefficients after step_ are shown, and those after the last step go to the tooltip.
    std::array<std::vector<int16_t>, 3> now = walk_.Coefficients(step_);
    std::array<std::vector<int16_t>, 3> final = walk_.Coefficients(walk_.Steps().size());
    Grid->SetPlane(int32_t(p), std::move(now[p]), std::move(final[p]), walk_.PlaneWidth(int32_t(p)),
                   walk_.Height(), bands_[p]);
    const WalkStep* s = step_ > 0 ? &walk_.Steps()[step_ - 1] : nullptr;
    // Highlights and the visited band show only when the current step belongs to the plane on
    // display.
    const bool here = s && size_t(s->Plane) == p;
    Grid->SetVisitBand(here ? s->Band : -1);
    if (here)
        Grid->SetHighlights(s->Coefficients, s->Kind == StepKind::Refinement || s->Changed);
    else
        Grid->SetHighlights({}, false);
}

void TCoderWalkthrough::ShowBits() {
    // A line a visit: its pass, plane, band and threshold, then each step's bits; those read
    // so far in black, the current one marked, the rest grey.
    const std::vector<WalkStep>& steps = walk_.Steps();
    QString html = QStringLiteral("<pre style=\"margin:0; white-space:pre-wrap\">");
    for (size_t i = 0; i < steps.size(); ++i) {
        const WalkStep& s = steps[i];
        // A visit is a run of consecutive steps with the same pass, plane and band; each visit
        // starts a new line.
        const bool visitStarts = i == 0 || steps[i - 1].Pass != s.Pass ||
                                 steps[i - 1].Plane != s.Plane || steps[i - 1].Band != s.Band;
        if (visitStarts) {
            if (i > 0) html += QLatin1Char('\n');
            html +=
                QStringLiteral("pass %1 %2 %3 @%4 |")
                    .arg(s.Pass, 2)
                    .arg(PlaneName(s.Plane), QString::fromStdString(s.BandName).leftJustified(6))
                    .arg(s.Threshold, 2);
        }
        html += QLatin1Char(' ');
        const QString bits = QString::fromStdString(s.Bits);
        // Step i is the (i + 1)th, so i + 1 == step_ is the current step and i < step_ means its
        // bits were already read.
        if (i + 1 == step_)
            html += QStringLiteral("<a name=\"current\"></a><span style=\"background-color:%1;"
                                   "font-weight:bold\">%2</span>")
                        .arg(TCoefficientGrid::kConcerned.name(), bits);
        else if (i < step_)
            html += bits;
        else
            html += QStringLiteral("<span style=\"color:#999999\">%1</span>").arg(bits);
    }
    html += QStringLiteral("</pre>");
    Bits->setHtml(html);
    // At step 0 there is no anchor, so the text stays at the top.
    if (step_ == 0) return;
    // The current line in the middle, the visits before it above.
    Bits->scrollToAnchor(QStringLiteral("current"));
    QScrollBar* bar = Bits->verticalScrollBar();
    // scrollToAnchor puts the current line at the top; moving up half the viewport's height
    // centres it.
    bar->setValue(bar->value() - Bits->viewport()->height() / 2);
}
