// The views of result pages.
#include "app/PageViews.h"

#include "app/CutViews.h"
#include "app/PictureControl.h"
#include "image/Difference.h"
#include "image/ErrorMap.h"
#include "image/Measure.h"
#include "shell/Picture.h"
#include "wavelet/Bands.h"

#include <QBoxLayout>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

// The views of a difference bar, each item's data: the coder views come between the SSIM
// map and the comparisons only on pages that have them.
enum View {
    // Each view's value is stored as its item's data, and every reader uses currentData, not the
    // index. Before AddCoderViews runs, the error map sits at index 6 although its value is 8. The
    // coder views are then inserted at the indices equal to their values, which works because the
    // six views before them are always present and in this order.
    kResult,
    // The four difference views must stay consecutive and in this order: Apply picks their plane
    // with shown - kDifferenceRgb into a table ordered RGB, Y, U, V.
    kDifferenceRgb,
    kDifferenceY,
    kDifferenceU,
    kDifferenceV,
    kSsim,
    kSignificance,
    kBitPlane,
    kErrorMap,
    kWipe,
    kFlicker
};

// The tight margins keep each bar to one slim row above the picture.
QHBoxLayout* BarLayout(QWidget* bar) {
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(6);
    return layout;
}

// AdjustToContents lets the combo grow to its longest item.
QComboBox* NewCombo(const QString& name, const QStringList& items, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->addItems(items);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return combo;
}

// Gains run from 1 to 64 and start at 8; the "x " prefix reads as a multiplier.
QSpinBox* NewGain(const QString& name, QWidget* parent) {
    auto* gain = new QSpinBox(parent);
    gain->setObjectName(name);
    gain->setRange(1, 64);
    gain->setValue(8);
    gain->setPrefix(QStringLiteral("x "));
    return gain;
}

QCheckBox* NewCheck(const QString& name, const QString& text, QWidget* parent) {
    auto* check = new QCheckBox(text, parent);
    check->setObjectName(name);
    return check;
}

// The buddy lets the label's & mnemonic move focus to the control it names.
QLabel* NewLabel(const QString& text, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

// The sheet must already have a QVBoxLayout. qobject_cast gives null for any other layout or for
// none, and both AddToSheet overloads use the result without checking it.
QVBoxLayout* SheetLayout(QWidget* sheet) {
    return qobject_cast<QVBoxLayout*>(sheet->layout());
}

// The local SSIM of Y as grey: white where the structure is kept, black where it is lost (an
// SSIM of 0 or below). Null for pictures of different sizes or under the window's size.
QImage SsimView(const QImage& original, const QImage& result) {
    // Both pictures go to RGB888 so RgbPictureOf sees a single pixel layout, whatever the pages
    // hold.
    const QImage a = original.convertToFormat(QImage::Format_RGB888);
    const QImage b = result.convertToFormat(QImage::Format_RGB888);
    const std::vector<float> map = SsimMapY(RgbPictureOf(a), RgbPictureOf(b));
    if (map.empty()) return QImage();
    QImage view(a.width(), a.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < view.height(); ++y) {
        uchar* line = view.scanLine(y);
        for (int x = 0; x < view.width(); ++x) {
            // The map is row-major with the picture's width, so pixel (x, y) is entry y * width +
            // x.
            const float value = map[size_t(y) * size_t(view.width()) + size_t(x)];
            // Clamping sends every SSIM at or below 0 to black and caps it at 1 for white; for
            // example, 0.5 gives lround(127.5) = 128.
            line[x] = static_cast<uchar>(std::lround(255.0f * std::clamp(value, 0.0f, 1.0f)));
        }
    }
    return view;
}

// A QImage built on a foreign buffer does not own it. copy() detaches the result so it outlives
// the picture, and the picture's pitch serves as bytes per line.
QImage ImageOf(const RgbPicture& picture) {
    return QImage(picture.Pixels.data(), picture.Width, picture.Height, int(picture.Pitch()),
                  QImage::Format_RGB888)
        .copy();
}

// The colours of an error map from none to its largest error, named at both ends.
QPixmap ErrorScaleOf(int max, const QFont& font) {
    // The pixmap lays out the "0" label, a gap, a 128-pixel ramp, a gap, then the largest error.
    // Its width is lowWidth + 128 + highWidth + 8.
    const QFontMetrics metrics(font);
    const QString low = QStringLiteral("0"), high = QString::number(max);
    const int gap = 4, ramp = 128;
    const int lowWidth = metrics.horizontalAdvance(low),
              highWidth = metrics.horizontalAdvance(high);
    QPixmap scale(lowWidth + ramp + highWidth + 2 * gap, metrics.height());
    scale.fill(Qt::transparent);
    QPainter painter(&scale);
    painter.setFont(font);
    const std::array<Rgb8, 256>& table = ViridisTable();
    for (int x = 0; x < ramp; ++x) {
        // x * 255 / 127 spreads the 128 ramp pixels over the whole 256-entry table: x = 0 gives
        // entry 0, x = 64 gives 128 and x = 127 gives 255.
        const Rgb8& c = table[size_t(x * 255 / (ramp - 1))];
        // Each ramp column leaves 2 pixels free at the top and bottom.
        painter.fillRect(lowWidth + gap + x, 2, 1, scale.height() - 4, QColor(c[0], c[1], c[2]));
    }
    // The labels take the application palette's text colour, so they read on the current theme.
    painter.setPen(QPalette().color(QPalette::WindowText));
    painter.drawText(QRect(0, 0, lowWidth, scale.height()), Qt::AlignCenter, low);
    // The high label starts after the low label, the ramp and both gaps.
    painter.drawText(QRect(lowWidth + ramp + 2 * gap, 0, highWidth, scale.height()),
                     Qt::AlignCenter, high);
    return scale;
}

} // namespace

// The bar draws its views onto result_ through SetView, SetWipe and SetLabels. original_ is the
// fallback reference when "Original" is chosen in Compare with.
TDifferenceBar::TDifferenceBar(TImage* result, const QImage& original, QWidget* parent)
    : QWidget(parent), result_(result), original_(original) {
    setObjectName(QStringLiteral("DifferenceBar"));
    // Shown starts empty and is filled below, so each item carries its View value as data.
    Shown = NewCombo(QStringLiteral("DifferenceShown"), {}, this);
    const std::pair<const char*, View> views[] = {{"Result", kResult},
                                                  {"Difference R, G, B", kDifferenceRgb},
                                                  {"Difference Y", kDifferenceY},
                                                  {"Difference U", kDifferenceU},
                                                  {"Difference V", kDifferenceV},
                                                  {"SSIM map", kSsim},
                                                  {"Error map", kErrorMap},
                                                  {"Wipe", kWipe},
                                                  {"Flicker", kFlicker}};
    for (const auto& [text, view] : views)
        Shown->addItem(QString::fromLatin1(text), view);
    Shown->setToolTip(QStringLiteral(
        "|original - result| of each pixel, by channel or plane; or the local SSIM of Y, dark "
        "where the structure was lost; or |original - result| coloured from dark purple (none) "
        "to yellow (the largest); or the two pictures side by side across a divider to drag, or "
        "in turn (Space). \"Original\" is the picture chosen in Compare with"));
    Gain = NewGain(QStringLiteral("DifferenceGain"), this);
    Signed = NewCheck(QStringLiteral("DifferenceSigned"), QStringLiteral("Si&gned"), this);
    Signed->setToolTip(QStringLiteral("Mid-grey is no difference, lighter a result above the "
                                      "original, darker one below"));
    // MeasureLabel stays hidden until SetMeasure gives it text.
    MeasureLabel = new QLabel(this);
    MeasureLabel->setObjectName(QStringLiteral("MeasureLabel"));
    MeasureLabel->setWordWrap(true);
    MeasureLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    MeasureLabel->hide();
    // CoderPlane offers only Y until AddCoderViews finds a three-plane stream. It stays hidden
    // until Apply shows a coder view.
    CoderPlane = NewCombo(QStringLiteral("CoderPlane"), {QStringLiteral("Y")}, this);
    CoderPlane->setToolTip(QStringLiteral("The plane whose coefficients are shown"));
    coderPlaneLabel_ = NewLabel(QStringLiteral("Pla&ne:"), CoderPlane, this);
    CoderPlane->hide();
    coderPlaneLabel_->hide();
    Legend = new QLabel(this);
    Legend->setObjectName(QStringLiteral("CoderLegend"));
    Legend->setWordWrap(true);
    Legend->setContentsMargins(4, 0, 4, 2);
    Legend->hide();
    // Item 0 is always "Original". Item i from 1 on stands for comparisons_[i - 1], an offset that
    // every lookup below relies on.
    CompareWith = NewCombo(QStringLiteral("CompareWith"), {QStringLiteral("Original")}, this);
    // Long page names do not widen the pane: the list shows them whole.
    CompareWith->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    CompareWith->setMinimumContentsLength(12);
    CompareWith->setToolTip(QStringLiteral(
        "The picture the views compare this page with: the original, or any page whose picture "
        "has this one's size (a page made from an earlier picture too)"));
    // The item order Y, R, G, B must match the planes table in ShowErrorMap.
    ErrorPlane = NewCombo(
        QStringLiteral("ErrorPlane"),
        {QStringLiteral("Y"), QStringLiteral("R"), QStringLiteral("G"), QStringLiteral("B")}, this);
    ErrorPlane->setToolTip(QStringLiteral("The plane whose |difference| the map colours"));
    errorPlaneLabel_ = NewLabel(QStringLiteral("&Error of:"), ErrorPlane, this);
    ErrorScale = new QLabel(this);
    ErrorScale->setObjectName(QStringLiteral("ErrorScale"));
    ErrorScale->setToolTip(
        QStringLiteral("The colours of the map (viridis), from no difference to the largest"));
    FlickerButton = new QPushButton(QStringLiteral("Swa&p"), this);
    FlickerButton->setObjectName(QStringLiteral("FlickerButton"));
    FlickerButton->setToolTip(
        QStringLiteral("Show the other picture in place (Space on the picture)"));
    // The rows, top to bottom, are the controls, the comparison line, the coder legend and the
    // measures.
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    auto* controls = new QWidget(this);
    QHBoxLayout* layout = BarLayout(controls);
    layout->addWidget(NewLabel(QStringLiteral("Sho&w:"), Shown, this));
    layout->addWidget(Shown);
    layout->addWidget(NewLabel(QStringLiteral("Ga&in:"), Gain, this));
    layout->addWidget(Gain);
    layout->addWidget(Signed);
    layout->addWidget(coderPlaneLabel_);
    layout->addWidget(CoderPlane);
    layout->addStretch();
    rows->addWidget(controls);
    // The picture compared with, the error map's plane and scale, and the flicker's button, on
    // a line of their own, shown with the views that compare: they never widen the pane.
    comparisonLine_ = new QWidget(this);
    QHBoxLayout* line = BarLayout(comparisonLine_);
    line->addWidget(NewLabel(QStringLiteral("Co&mpare with:"), CompareWith, this));
    line->addWidget(CompareWith);
    line->addWidget(errorPlaneLabel_);
    line->addWidget(ErrorPlane);
    line->addWidget(ErrorScale);
    line->addWidget(FlickerButton);
    line->addStretch();
    comparisonLine_->hide();
    rows->addWidget(comparisonLine_);
    rows->addWidget(Legend);
    rows->addWidget(MeasureLabel);
    MeasureLabel->setContentsMargins(4, 0, 4, 2);

    // Every control change ends in Apply, which redraws the current view from scratch.
    connect(Shown, &QComboBox::currentIndexChanged, this, [this] {
        // A flicker starts on the page's own picture.
        flickerOther_ = false;
        Apply();
    });
    connect(Gain, &QSpinBox::valueChanged, this, &TDifferenceBar::Apply);
    connect(Signed, &QCheckBox::toggled, this, &TDifferenceBar::Apply);
    connect(CoderPlane, &QComboBox::currentIndexChanged, this, &TDifferenceBar::Apply);
    connect(ErrorPlane, &QComboBox::currentIndexChanged, this, &TDifferenceBar::Apply);
    connect(FlickerButton, &QPushButton::clicked, this, &TDifferenceBar::Flicker);
    // The old page's PictureChanged is disconnected first, so at most one chosen page drives
    // Apply. Index 0, or an entry whose Page is null, leaves no such connection.
    connect(CompareWith, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The views follow the chosen page's picture as it changes (a cut of its stream).
        disconnect(chosenChanged_);
        if (index > 0 && index <= comparisons_.size() && comparisons_[index - 1].Page)
            chosenChanged_ = connect(comparisons_[index - 1].Page, &TImage::PictureChanged, this,
                                     &TDifferenceBar::Apply);
        Apply();
    });
    // Space on the page's viewer flickers, while the flicker is shown.
    QWidget* viewer = result_;
    // The shortcut sits on the nearest enclosing QScrollArea, so Space works wherever focus is
    // inside the viewer. It falls back to result_ itself when there is no such area.
    while (viewer && !qobject_cast<QScrollArea*>(viewer))
        viewer = viewer->parentWidget();
    auto* space = new QShortcut(QKeySequence(Qt::Key_Space), viewer ? viewer : result_);
    // With this context the shortcut fires only while focus is in that widget or its children.
    space->setContext(Qt::WidgetWithChildrenShortcut);
    connect(space, &QShortcut::activated, this, [this] {
        // Space does nothing in any view but Flicker.
        if (Shown->currentData().toInt() == kFlicker) Flicker();
    });
    // A new round trip replaces the page's picture and drops the view: show it again.
    connect(result_, &TImage::PictureChanged, this, &TDifferenceBar::Apply);
}

// Apply redraws any comparison view against the new original.
void TDifferenceBar::SetOriginal(const QImage& original) {
    original_ = original;
    Apply();
}

// The chosen page is remembered by pointer before the list is replaced, so the selection follows
// that page even if its position moves. If the page is gone, the choice falls back to index 0,
// "Original".
void TDifferenceBar::SetComparisons(const QString& ownName, const QList<Comparison>& pages) {
    ownName_ = ownName;
    const TImage* chosen =
        CompareWith->currentIndex() > 0 && CompareWith->currentIndex() <= comparisons_.size()
            ? comparisons_[CompareWith->currentIndex() - 1].Page.data()
            : nullptr;
    // Removing and re-adding items would emit currentIndexChanged with passing indices and run the
    // CompareWith handler midway. Blocking it means Apply runs once, at the end, and the existing
    // connection to a chosen page that is still listed is kept.
    const QSignalBlocker blocker(CompareWith);
    comparisons_ = pages;
    // Every item but "Original" is removed.
    while (CompareWith->count() > 1)
        CompareWith->removeItem(1);
    int index = 0;
    for (const Comparison& page : pages) {
        CompareWith->addItem(page.Name);
        // count() - 1 is the index of the item just added; for example, the third page lands at
        // index 3, matching comparisons_[2].
        if (chosen && page.Page == chosen) index = CompareWith->count() - 1;
    }
    CompareWith->setCurrentIndex(index);
    // The handler is blocked, so returning to "Original" must drop the old page's connection here.
    if (index == 0) disconnect(chosenChanged_);
    Apply();
}

// The result falls back to original_ both at index 0 and when the chosen entry's Page is null.
QImage TDifferenceBar::Reference() const {
    const int index = CompareWith->currentIndex();
    if (index > 0 && index <= comparisons_.size() && comparisons_[index - 1].Page)
        return comparisons_[index - 1].Page->Picture();
    return original_;
}

QString TDifferenceBar::ReferenceName() const {
    // At index 0 the name is "Original".
    return CompareWith->currentText();
}

// The flag is toggled before Apply, which shows the reference when flickerOther_ is set and clears
// the view otherwise. The status message lasts 5 seconds and appears only when the top-level
// window is a QMainWindow.
void TDifferenceBar::Flicker() {
    flickerOther_ = !flickerOther_;
    Apply();
    const QString text = QStringLiteral("Flicker: showing %1")
                             .arg(flickerOther_        ? ReferenceName()
                                  : ownName_.isEmpty() ? QStringLiteral("this page")
                                                       : ownName_);
    if (auto* window = qobject_cast<QMainWindow*>(this->window()))
        window->statusBar()->showMessage(text, 5000);
}

void TDifferenceBar::SetMeasure(const QString& text) {
    MeasureLabel->setText(text);
    // An empty text hides the label, so it takes no space.
    MeasureLabel->setVisible(!text.isEmpty());
}

// words_ starts at the full stream length, so the first decode is of the whole stream. The decoder
// is a child of the bar, and it stays set even when it reports no planes.
void TDifferenceBar::AddCoderViews(std::vector<uint32_t> stream) {
    words_ = static_cast<int32_t>(stream.size());
    cuts_ = new TCutDecoder(std::move(stream), this);
    if (cuts_->Planes() == 0) return;
    // Inserting at kSignificance (6) and kBitPlane (7) puts each item's index equal to its value
    // and pushes the error map, wipe and flicker down.
    Shown->insertItem(kSignificance, QStringLiteral("Significance"), kSignificance);
    Shown->insertItem(kBitPlane, QStringLiteral("Bit plane"), kBitPlane);
    Shown->setToolTip(Shown->toolTip() +
                      QStringLiteral("; or the coefficients the stream shown decodes to: coloured "
                                     "by the pass that made each significant, or the bit of "
                                     "each band's latest visit"));
    if (cuts_->Planes() == 3) CoderPlane->addItems({QStringLiteral("U"), QStringLiteral("V")});
    // Decoded results redraw only while a coder view is shown; otherwise they wait in Latest()
    // until ApplyCut reads them.
    connect(cuts_, &TCutDecoder::Decoded, this, [this] {
        if (const int view = Shown->currentData().toInt();
            view == kSignificance || view == kBitPlane)
            Apply();
    });
}

// words_ is kept even when no coder view is shown, so switching to one later makes ApplyCut decode
// this prefix.
void TDifferenceBar::ShowCut(int32_t words) {
    words_ = words;
    const int view = Shown->currentData().toInt();
    if (cuts_ && (view == kSignificance || view == kBitPlane)) cuts_->Decode(words);
}

int32_t TDifferenceBar::CutWords() const {
    // Without a decoder the answer is 0 words.
    return cuts_ ? cuts_->Latest().Cut.Words : 0;
}

bool TDifferenceBar::CutBusy() const {
    return cuts_ && cuts_->Busy();
}

void TDifferenceBar::Apply() {
    const int shown = Shown->currentData().toInt();
    // This range test relies on the four difference views being consecutive in View.
    const bool difference = shown >= kDifferenceRgb && shown <= kDifferenceV;
    const bool coder = shown == kSignificance || shown == kBitPlane;
    Gain->setEnabled(difference);
    Signed->setEnabled(difference);
    coderPlaneLabel_->setVisible(coder);
    CoderPlane->setVisible(coder);
    Legend->setVisible(coder);
    // The comparison line shows for every view but Result and the two coder views, which draw the
    // stream rather than compare pictures.
    comparisonLine_->setVisible(shown != kResult && !coder);
    errorPlaneLabel_->setVisible(shown == kErrorMap);
    ErrorPlane->setVisible(shown == kErrorMap);
    ErrorScale->setVisible(shown == kErrorMap);
    FlickerButton->setVisible(shown == kFlicker);
    const QImage reference = Reference();
    // The views of another picture need one of the page's size.
    const bool comparable = !reference.isNull() && reference.size() == result_->Picture().size();
    // The wipe receives the reference only in the Wipe view and when the sizes match; otherwise it
    // receives a null image. The names passed are this page's (or "This page") and the compared
    // picture's.
    result_->SetWipe(shown == kWipe && comparable ? reference : QImage(),
                     ownName_.isEmpty() ? QStringLiteral("This page") : ownName_, ReferenceName());
    // The coder views do not need a comparable reference, so they branch off before that check.
    if (coder) {
        ApplyCut(shown == kSignificance);
        return;
    }
    // Labels left by a coder view are cleared for every other view.
    result_->SetLabels({});
    // A null view leaves the page's own picture. Wipe is drawn through SetWipe, and any view
    // needing another picture shows nothing without one of the same size.
    if (shown == kResult || shown == kWipe || !comparable) {
        result_->SetView(QImage());
        return;
    }
    if (shown == kFlicker) {
        // In a flicker, the page's own picture is the null view and the other picture is the
        // reference.
        result_->SetView(flickerOther_ ? reference : QImage());
        return;
    }
    if (shown == kSsim) {
        result_->SetView(SsimView(reference, result_->Picture()));
        return;
    }
    if (shown == kErrorMap) {
        ShowErrorMap(reference);
        return;
    }
    cImage before, after, differences;
    ReadPictureRGB(before, reference.convertToFormat(QImage::Format_RGB888));
    ReadPictureRGB(after, result_->Picture().convertToFormat(QImage::Format_RGB888));
    const DifferencePlanes planes[] = {DifferencePlanes::RGB, DifferencePlanes::Y,
                                       DifferencePlanes::U, DifferencePlanes::V};
    // The plane comes from the view's offset from kDifferenceRgb; for example, kDifferenceU (3)
    // gives index 2, the U plane.
    DifferenceImage(before, after,
                    {planes[shown - kDifferenceRgb], Gain->value(), Signed->isChecked()},
                    differences);
    // A difference that produced no owned pixels leaves the page's own picture.
    result_->SetView(differences.Owned ? PictureFromImage(differences) : QImage());
}

void TDifferenceBar::ShowErrorMap(const QImage& reference) {
    // This table follows the ErrorPlane combo's item order.
    const ::ErrorPlane planes[] = {::ErrorPlane::Y, ::ErrorPlane::R, ::ErrorPlane::G,
                                   ::ErrorPlane::B};
    const ErrorMap map =
        AbsoluteErrors(RgbPictureOf(reference.convertToFormat(QImage::Format_RGB888)),
                       RgbPictureOf(result_->Picture().convertToFormat(QImage::Format_RGB888)),
                       planes[std::clamp(ErrorPlane->currentIndex(), 0, 3)]);
    result_->SetView(map.Errors.empty() ? QImage() : ImageOf(ErrorColours(map)));
    // The scale is redrawn even when the map is empty, labelled with that map's Max.
    ErrorScale->setPixmap(ErrorScaleOf(map.Max, font()));
}

void TDifferenceBar::ApplyCut(bool significance) {
    // latest is the decoder's last finished cut, which may be of a different prefix than words_.
    const CoderCut& latest = cuts_->Latest();
    // Until the prefix shown is decoded, the one before stays.
    if (latest.Cut.Words != words_) cuts_->Decode(words_);
    // With no planes yet, the legend shows either progress or the decoder's error, and the view is
    // left as it was.
    if (latest.Cut.Planes.empty()) {
        Legend->setText(latest.Error.isEmpty() ? QStringLiteral("Decoding the coefficients...")
                                               : latest.Error);
        Legend->setToolTip(QString());
        return;
    }
    // The index is clamped to the planes the cut has. Converting -1 to size_t gives a huge value,
    // so no current item also lands on the last plane.
    const size_t p = std::min(size_t(CoderPlane->currentIndex()), latest.Cut.Planes.size() - 1);
    const CutPlane& plane = latest.Cut.Planes[p];
    // The first plane's width is passed to CutBandLabels together with the chosen plane.
    const int32_t width = latest.Cut.Planes[0].Width;
    if (significance) {
        result_->SetView(SignificanceView(plane));
        result_->SetLabels(CutBandLabels(plane, width, nullptr));
        Legend->setText(SignificanceLegend(plane));
        Legend->setToolTip(SignificanceLegendTip(plane));
    } else {
        // Thresholds are indexed by the same plane p as the cut.
        result_->SetView(BitPlaneView(plane, latest.Thresholds[p]));
        result_->SetLabels(CutBandLabels(plane, width, &latest.Thresholds[p]));
        Legend->setText(QStringLiteral(
            "White where the magnitude's bit at the threshold of its band's latest visit (named "
            "after the band, \"-\" before its first visit) is 1, black where it is 0"));
        Legend->setToolTip(
            QStringLiteral("A visit at threshold 2^k reads bit k of every coefficient of its "
                           "band: a refinement bit of those already significant, and of the "
                           "others whether they become significant"));
    }
}

// The coefficients are moved into a shared pointer to const. steps_ is the number of pyramid steps
// used for every band layout below.
TCoefficientBar::TCoefficientBar(TImage* page, cImage coefficients, int steps, QWidget* parent)
    : QWidget(parent), page_(page),
      coefficients_(std::make_shared<const cImage>(std::move(coefficients))), steps_(steps) {
    setObjectName(QStringLiteral("CoefficientBar"));
    // Apply reads this combo by index: 0 as computed, 1 magnitude, 2 log magnitude.
    Shown = NewCombo(QStringLiteral("CoefficientsShown"),
                     {QStringLiteral("As computed"), QStringLiteral("Magnitude"),
                      QStringLiteral("Log magnitude")},
                     this);
    // Plane index 0 is full width, and 1 and 2 are half width (see Selected).
    Plane = NewCombo(QStringLiteral("CoefficientPlane"),
                     {QStringLiteral("Y"), QStringLiteral("U"), QStringLiteral("V")}, this);
    Gain = NewGain(QStringLiteral("CoefficientGain"), this);
    Gain->setToolTip(QStringLiteral("Magnitude: grey level = |coefficient| x gain"));
    Bands = NewCheck(QStringLiteral("BandFrames"), QStringLiteral("&Bands"), this);
    Bands->setChecked(true);
    Bands->setToolTip(QStringLiteral("Frame and name the subbands of the plane"));
    // The table starts unchecked, so no statistics are computed until asked for.
    Table = NewCheck(QStringLiteral("BandTableShown"), QStringLiteral("T&able"), this);
    Table->setToolTip(QStringLiteral("A table of what each band of the plane holds"));
    QHBoxLayout* layout = BarLayout(this);
    layout->addWidget(NewLabel(QStringLiteral("Sho&w:"), Shown, this));
    layout->addWidget(Shown);
    layout->addWidget(NewLabel(QStringLiteral("&Plane:"), Plane, this));
    layout->addWidget(Plane);
    layout->addWidget(NewLabel(QStringLiteral("Ga&in:"), Gain, this));
    layout->addWidget(Gain);
    layout->addWidget(Bands);
    layout->addWidget(Table);
    layout->addStretch();

    // The table, the chart, TablePanel and CompactionLabel have no parent here; AddToSheet places
    // them on the sheet.
    BandTable = new QTableWidget(0, 6);
    BandTable->setObjectName(QStringLiteral("BandTable"));
    BandTable->setHorizontalHeaderLabels({QStringLiteral("Band"), QStringLiteral("Size"),
                                          QStringLiteral("Mean"), QStringLiteral("Std. dev."),
                                          QStringLiteral("Energy %"),
                                          QStringLiteral("Entropy [bits]")});
    BandTable->verticalHeader()->hide();
    BandTable->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    BandTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    BandTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    BandHistogram = new QChartView(new QChart);
    BandHistogram->setObjectName(QStringLiteral("BandHistogram"));
    BandHistogram->setRenderHint(QPainter::Antialiasing);
    BandHistogram->setMinimumWidth(240);
    BandHistogram->setToolTip(QStringLiteral(
        "How many coefficients of the band take each value, on a log scale: a detail band's "
        "peak at 0 and its thin tails are what wavelet coding lives on"));
    TablePanel = new QWidget;
    auto* panel = new QHBoxLayout(TablePanel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addWidget(BandTable, 3);
    panel->addWidget(BandHistogram, 2);
    TablePanel->hide();
    // Only the new row is used from currentCellChanged.
    connect(BandTable, &QTableWidget::currentCellChanged, this,
            [this](int row) { ShowHistogram(row); });
    CompactionLabel = new QLabel;
    CompactionLabel->setObjectName(QStringLiteral("CompactionLabel"));
    CompactionLabel->setToolTip(
        QStringLiteral("Coding gain: the mean of the band variances over their geometric mean, "
                       "each band weighted by its area. Both figures are of the coefficients "
                       "as the filter scales them: only Daubechies 4 keeps the plane's energy"));
    CompactionLabel->hide();

    // Plane is connected to Apply before ShowBands, so the view changes before the labels and
    // table follow.
    connect(Shown, &QComboBox::currentIndexChanged, this, &TCoefficientBar::Apply);
    connect(Plane, &QComboBox::currentIndexChanged, this, &TCoefficientBar::Apply);
    connect(Plane, &QComboBox::currentIndexChanged, this, &TCoefficientBar::ShowBands);
    connect(Gain, &QSpinBox::valueChanged, this, &TCoefficientBar::Apply);
    connect(Bands, &QCheckBox::toggled, this, &TCoefficientBar::ShowBands);
    connect(Table, &QCheckBox::toggled, this, &TCoefficientBar::ShowTable);
    Apply();
    ShowBands();
}

// Only the first plane has the picture's full width; the others use HalfWidth with the same
// height.
TCoefficientBar::PlaneSamples TCoefficientBar::Selected() const {
    const cImage& planes = *coefficients_;
    const int plane = Plane->currentIndex();
    return {planes.PlanePointer(plane), plane == 0 ? planes.Width : planes.HalfWidth,
            planes.Height};
}

void TCoefficientBar::Apply() {
    // The gain only acts on the Magnitude view.
    Gain->setEnabled(Shown->currentIndex() == 1);
    const auto [samples, width, height] = Selected();
    // With no samples or an empty plane, the previous view stays.
    if (!samples || width <= 0 || height <= 0) return;
    // "As computed" is the null view, which leaves the page's own picture.
    if (Shown->currentIndex() == 0) {
        page_->SetView(QImage());
    } else {
        const auto scale = Shown->currentIndex() == 1 ? CoefficientScale::Magnitude
                                                      : CoefficientScale::LogMagnitude;
        const std::vector<uint8_t> shades =
            CoefficientShades(samples, width, height, scale, Gain->value());
        QImage view(width, height, QImage::Format_Grayscale8);
        // The rows are copied one at a time because scanLine rows are padded to 4 bytes while the
        // shades are packed. For example, width 321 has 324 bytes per line. int64_t keeps y *
        // width from overflowing.
        for (int32_t y = 0; y < height; ++y)
            std::copy_n(shades.data() + int64_t(y) * width, width, view.scanLine(y));
        page_->SetView(view);
    }
}

void TCoefficientBar::ShowBands() {
    const auto [samples, width, height] = Selected();
    if (!samples || width <= 0 || height <= 0) return;
    // A chroma plane is half as wide as the picture it is shown over.
    const double across = double(coefficients_->Width) / width;
    QList<TImage::Label> labels;
    if (Bands->isChecked())
        for (const SubBand& b : PyramidBands(width, height, steps_)) {
            const BandRect& r = b.Rect;
            labels.append({QRectF(r.X * across, r.Y, r.Width * across, r.Height),
                           QString::fromStdString(b.Name)});
        }
    // When Bands is unchecked, an empty list clears the frames.
    page_->SetLabels(labels);
    // The table is refreshed for the plane just chosen.
    ShowTable();
}

void TCoefficientBar::ShowTable() {
    // Sorting every band for its entropy takes a while on a large picture: only when shown.
    TablePanel->setVisible(Table->isChecked());
    CompactionLabel->setVisible(Table->isChecked());
    const auto [samples, width, height] = Selected();
    // The panel is hidden before this return, so an unchecked box leaves no stale table on screen.
    if (!Table->isChecked() || !samples || width <= 0 || height <= 0) return;
    const std::vector<BandStatistics> stats = PlaneBandStatistics(samples, width, height, steps_);
    const Compaction compaction = PlaneCompaction(stats);
    // CodingGain is empty when a band has no variance. In decibels it is 10 log10; for example, a
    // gain of 4 gives 6.02 dB.
    const QString gain = compaction.CodingGain
                             ? QStringLiteral("%1 (%2 dB)")
                                   .arg(*compaction.CodingGain, 0, 'f', 2)
                                   .arg(10 * std::log10(*compaction.CodingGain), 0, 'f', 2)
                             : QStringLiteral("n/a (a band has no variance)");
    QString text = QStringLiteral("Low band: %1 % of the energy; coding gain %2")
                       .arg(100 * compaction.LowBandShare, 0, 'f', 2)
                       .arg(gain);
    // When the plane is too small for every step, the text says how many steps split it.
    if (const int32_t split = SplitLevels(width, height, steps_); split < steps_)
        text += QStringLiteral(". %1 of the %2 steps split this plane; the rest ran on its 1 x 1 "
                               "low band.")
                    .arg(split)
                    .arg(steps_);
    CompactionLabel->setText(text);
    // setRowCount trims or grows the table, and setItem replaces each cell's old item.
    BandTable->setRowCount(int(stats.size()));
    for (int row = 0; row < int(stats.size()); ++row) {
        const BandStatistics& s = stats[size_t(row)];
        const SubBand& b = s.Band;
        const QString cells[] = {
            QString::fromStdString(b.Name),
            QStringLiteral("%1 x %2").arg(b.Rect.Width).arg(b.Rect.Height),
            QString::number(s.Mean, 'f', 2),
            QString::number(s.StandardDeviation, 'f', 2),
            QString::number(100 * s.EnergyShare, 'f', 3),
            QString::number(s.Entropy, 'f', 3),
        };
        for (int column = 0; column < 6; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            if (column > 0) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            BandTable->setItem(row, column, item);
        }
    }
    // The band chosen stays chosen; at first the finest detail band, whose peak is sharpest.
    const int chosen = BandTable->currentRow();
    // A row that is still valid is kept; otherwise the last row is chosen. On an empty table this
    // gives -1, and ShowHistogram just clears the chart.
    const int row =
        chosen >= 0 && chosen < BandTable->rowCount() ? chosen : BandTable->rowCount() - 1;
    BandTable->setCurrentCell(row, 0);
    ShowHistogram(row);
}

void TCoefficientBar::ShowHistogram(int row) {
    QChart* chart = BandHistogram->chart();
    // The series and axes are removed first, so each band's chart starts empty.
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes())
        chart->removeAxis(axis);
    const auto [samples, width, height] = Selected();
    // row indexes PyramidBands directly, so the table's rows, from PlaneBandStatistics, must come
    // in the same band order.
    const std::vector<SubBand> bands = PyramidBands(width, height, steps_);
    if (!samples || row < 0 || row >= int(bands.size())) return;
    const SubBand& band = bands[size_t(row)];
    const ::BandHistogram histogram = HistogramOfBand(samples, width, band.Rect, 200);
    chart->setTitle(
        QString::fromStdString(band.Name) +
        (histogram.Width > 1 ? QStringLiteral(" (bins of %1)").arg(histogram.Width) : QString()));
    chart->legend()->hide();
    auto* series = new QLineSeries;
    series->setPointsVisible(true);
    QList<QPointF> points;
    // highest starts at 1, so the axis top is at least 10^0.
    int64_t highest = 1;
    // Empty bins are skipped because a log axis cannot show a count of 0.
    for (size_t i = 0; i < histogram.Counts.size(); ++i)
        if (const int64_t count = histogram.Counts[i]; count > 0) {
            points.append({histogram.Low + double(i) * histogram.Width, double(count)});
            highest = std::max(highest, count);
        }
    series->replace(points);
    chart->addSeries(series);
    auto* x = new QValueAxis;
    x->setTitleText(QStringLiteral("coefficient"));
    // The x range covers every bin, including empty ones at either end.
    x->setRange(histogram.Low, histogram.Low + double(histogram.Counts.size()) * histogram.Width);
    x->applyNiceNumbers();
    x->setLabelFormat(QStringLiteral("%d"));
    auto* y = new QLogValueAxis;
    y->setBase(10);
    y->setLabelFormat(QStringLiteral("%g"));
    // The axis runs from 0.8, just under a count of 1, up to the next power of ten. For example, a
    // highest count of 3500 gives log10 of 3.54, ceiled to 4, so the top is 10000; a highest count
    // of exactly 1000 stays at 1000.
    y->setRange(0.8, std::pow(10.0, std::ceil(std::log10(double(highest)))));
    y->setTitleText(QStringLiteral("coefficients"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    // The axes are attached after the series and both axes are in the chart, which attachAxis
    // requires.
    series->attachAxis(x);
    series->attachAxis(y);
}

void AddToSheet(QWidget* sheet, TDifferenceBar* bar) {
    SheetLayout(sheet)->addWidget(bar);
}

// The table panel and the compaction label go above the bar on the sheet.
void AddToSheet(QWidget* sheet, TCoefficientBar* bar) {
    SheetLayout(sheet)->addWidget(bar->TablePanel);
    SheetLayout(sheet)->addWidget(bar->CompactionLabel);
    SheetLayout(sheet)->addWidget(bar);
}
