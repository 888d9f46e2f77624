// The progressive slider: prefixes of a page's stream decoded off the GUI thread.
#include "app/ProgressiveSlider.h"

#include "app/PictureControl.h"
#include "shell/Commands.h"
#include "shell/Picture.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>

namespace {

// Steps of the play button from the start to the whole stream, and the time between them.
constexpr int kPlaySteps = 60;
// With 60 steps 100 ms apart, a play from the slider's minimum to its maximum lasts about six
// seconds.
constexpr int kPlayIntervalMs = 100;

// The step buttons and their keys, by unit: Ctrl+arrow a visit, Ctrl+Shift+arrow a pass,
// Alt+arrow a bit plane; none of them is a shortcut elsewhere in the window.
struct StepChoice {
    // Selects which stops of the trace this unit's pair of buttons and shortcuts move between.
    StepUnit Unit;
    const char* Name;  // the objectNames' part: btnPrevVisit, btnNextVisit, ...
    const char* Title; // the label between the two buttons
    const char* What;  // what the tips say it goes to the end of
    Qt::KeyboardModifiers Modifiers;
};
// Each entry yields a Prev and a Next tool button and two shortcuts. Pass, for example, gives
// btnPrevPass and btnNextPass on Ctrl+Shift+Left and Ctrl+Shift+Right.
const StepChoice kSteps[] = {
    {StepUnit::Visit, "Visit", "Visit", "band visit", Qt::ControlModifier},
    {StepUnit::Pass, "Pass", "Pass", "pass", Qt::ControlModifier | Qt::ShiftModifier},
    {StepUnit::BitPlane, "Plane", "Bit plane", "bit plane (the last visit at a threshold)",
     Qt::AltModifier},
};

} // namespace

// The stream is moved into a shared const vector, so the background decoding and callers of
// Stream() share it without copies. shown_ reads stream_->size(), so it depends on stream_ being
// declared before it; shown_ and wanted_ both start at the whole stream.
TProgressiveSlider::TProgressiveSlider(std::vector<uint32_t> stream,
                                       std::shared_ptr<const RgbPicture> reference, TImage* picture,
                                       QWidget* parent)
    : QWidget(parent), stream_(std::make_shared<const std::vector<uint32_t>>(std::move(stream))),
      reference_(std::move(reference)), picture_(picture),
      shown_(static_cast<int32_t>(stream_->size())), wanted_(shown_),
      slider_(new QSlider(Qt::Horizontal)), play_(new QPushButton(QStringLiteral("Play"))),
      map_(new QPushButton(QStringLiteral("Stream Map"))),
      passes_(new QPushButton(QStringLiteral("Passes"))),
      sweep_(new QPushButton(QStringLiteral("Rate-Distortion"))), details_(new QLabel) {
    setObjectName(QStringLiteral("ProgressiveSlider"));
    slider_->setAccessibleName(QStringLiteral("Words of the stream decoded"));
    play_->setObjectName(QStringLiteral("btnPlay"));
    map_->setObjectName(QStringLiteral("btnStreamMap"));
    passes_->setObjectName(QStringLiteral("btnPasses"));
    passes_->setToolTip(QStringLiteral("Every band visit of the stream: its bits by kind, as a "
                                       "table and a chart of each pass"));
    sweep_->setObjectName(QStringLiteral("btnPageRateDistortion"));
    // The sweep needs the coded picture to measure against, so without a reference the button
    // stays disabled and its tip says why.
    sweep_->setEnabled(reference_ != nullptr);
    sweep_->setToolTip(reference_ ? QStringLiteral("The rate-distortion sweep of the working "
                                                   "picture (Ctrl+R)")
                                  : QStringLiteral("No sweep for this stream: its picture does "
                                                   "not have the working picture's size"));
    // Both decoders are opened on the shared vector's data, which stream_ keeps alive. They must
    // be open before any Start, since DecodeWords uses them from the worker thread.
    decoder_.Open(stream_->data(), shown_);
    mapper_.Open(stream_->data(), shown_);
    // This runs before valueChanged is connected further down, so setting the value decodes
    // nothing at construction; the page shows the whole stream from the start.
    slider_->setRange(static_cast<int>(kMinBudgetWords), shown_);
    slider_->setValue(shown_);
    ShowPosition(shown_);
    // The figures go under the slider, wrapped, so that the bar fits a narrow pane.
    auto* row = new QHBoxLayout;
    row->addWidget(play_);
    row->addWidget(slider_, 1);
    row->addWidget(map_);
    row->addWidget(passes_);
    row->addWidget(sweep_);
    auto* steps = new QHBoxLayout;
    steps->setSpacing(0);
    // For each unit the row reads: Prev arrow, the unit's title, Next arrow, then an 8-pixel gap
    // before the next unit.
    for (const StepChoice& choice : kSteps) {
        const QString what = QString::fromLatin1(choice.What);
        for (const bool forward : {false, true}) {
            auto* button = new QToolButton;
            button->setObjectName(
                QStringLiteral("btn%1%2")
                    .arg(forward ? QStringLiteral("Next") : QStringLiteral("Prev"))
                    .arg(QLatin1String(choice.Name)));
            button->setArrowType(forward ? Qt::RightArrow : Qt::LeftArrow);
            button->setAutoRaise(true);
            // Visit forward gives Ctrl+Right, for example; the tip shows the key in the platform's
            // native text.
            const QKeySequence key(
                QKeyCombination(choice.Modifiers, forward ? Qt::Key_Right : Qt::Key_Left));
            button->setToolTip(
                QStringLiteral("To the end of the %1 %2 (%3)")
                    .arg(forward ? QStringLiteral("next") : QStringLiteral("previous"), what,
                         key.toString(QKeySequence::NativeText)));
            const StepUnit unit = choice.Unit;
            // The button and the shortcut share one lambda that captures the unit and the
            // direction by value, so both take the same step.
            const auto step = [this, unit, forward] { Step(unit, forward); };
            connect(button, &QToolButton::clicked, this, step);
            auto* shortcut = new QShortcut(key, this);
            // The shortcut fires only while the focus is in this slider or its children, so the
            // same key combinations elsewhere in the window keep their meaning.
            shortcut->setContext(Qt::WidgetWithChildrenShortcut);
            connect(shortcut, &QShortcut::activated, this, step);
            if (forward) steps->addWidget(new QLabel(QLatin1String(choice.Title)));
            steps->addWidget(button);
        }
        steps->addSpacing(8);
    }
    details_->setObjectName(QStringLiteral("ProgressiveDetails"));
    details_->setWordWrap(true);
    auto* second = new QHBoxLayout;
    second->addLayout(steps);
    second->addWidget(details_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addLayout(row);
    layout->addLayout(second);
    // 4 bytes per word, widened to 64 bits so the product cannot overflow int for very long
    // streams.
    details_->setText(QStringLiteral("%1 bytes, the whole stream").arg(4 * int64_t(shown_)));

    // The tip changes at once on each move; the decoding goes through ShowWords, which skips
    // positions passed while a decoding runs.
    connect(slider_, &QSlider::valueChanged, this, [this](int words) {
        ShowPosition(words);
        ShowWords(words);
    });
    connect(map_, &QPushButton::clicked, this, &TProgressiveSlider::MapRequested);
    connect(passes_, &QPushButton::clicked, this, &TProgressiveSlider::PassesRequested);
    connect(sweep_, &QPushButton::clicked, this, &TProgressiveSlider::RateDistortionRequested);
    // Finished runs on the GUI thread once the background decoding returns.
    connect(&watcher_, &QFutureWatcher<Decoded>::finished, this, &TProgressiveSlider::Finished);
    player_.setInterval(kPlayIntervalMs);
    connect(&player_, &QTimer::timeout, this, [this] {
        // Each tick moves a 60th of the range, at least one word; a range of 4 to 604 words gives
        // steps of 10.
        const int step = std::max(1, (slider_->maximum() - slider_->minimum()) / kPlaySteps);
        slider_->setValue(std::min(slider_->maximum(), slider_->value() + step));
        // Reaching the maximum stops the timer and resets the button's label, just as a Pause
        // click does.
        if (slider_->value() == slider_->maximum()) {
            player_.stop();
            play_->setText(QStringLiteral("Play"));
        }
    });
    connect(play_, &QPushButton::clicked, this, [this] {
        if (player_.isActive()) {
            player_.stop();
            play_->setText(QStringLiteral("Play"));
            return;
        }
        // Play pressed at the end starts over from the minimum.
        if (slider_->value() == slider_->maximum()) slider_->setValue(slider_->minimum());
        play_->setText(QStringLiteral("Pause"));
        player_.start();
    });
}

// The running decoding uses this object's decoders, reference and stream, so the destructor waits
// for it before those members are destroyed.
TProgressiveSlider::~TProgressiveSlider() {
    watcher_.waitForFinished();
}

// Byte counts are 4 times the word counts, computed in 64 bits.
void TProgressiveSlider::ShowPosition(int32_t words) {
    slider_->setToolTip(QStringLiteral("%1 of %2 bytes decoded (%3 of %4 words)\nThe arrow keys "
                                       "move 4 bytes, Page Up and Page Down 40")
                            .arg(4 * int64_t(words))
                            .arg(4 * int64_t(stream_->size()))
                            .arg(words)
                            .arg(stream_->size()));
}

// Records the latest request and starts a decoding only when none is running; otherwise Finished
// starts one for wanted_ when the current one ends.
void TProgressiveSlider::ShowWords(int32_t words) {
    wanted_ = words;
    if (!watcher_.isRunning()) Start(words);
}

// Runs DecodeWords on Qt's global thread pool. The lambda captures `this`, which the destructor's
// wait keeps valid.
void TProgressiveSlider::Start(int32_t words) {
    watcher_.setFuture(QtConcurrent::run([this, words] { return DecodeWords(words); }));
}

// Runs off the GUI thread and touches no widget, only the decoders and the reference. Start is
// called only while the watcher is idle or from Finished, so only one call runs at a time.
TProgressiveSlider::Decoded TProgressiveSlider::DecodeWords(int32_t words) {
    // Without a reference, a picture of no size: nothing is measured.
    const PrefixOutcome prefix =
        DecodePrefix(decoder_, mapper_, words, reference_ ? *reference_ : RgbPicture());
    Decoded result;
    result.Words = words;
    // On an error the result keeps a null picture, so Finished shows only the text and leaves the
    // page's picture and shown_ as they were.
    if (!prefix.Error.empty()) {
        result.Details = QString::fromStdString(prefix.Error);
        return result;
    }
    // The conversion to QImage happens here on the worker, so the GUI thread only hands the image
    // to the picture control.
    result.Picture = PictureFromImage(prefix.Picture);
    result.Caption = QString::fromStdString(prefix.Caption);
    result.Details = QString::fromStdString(prefix.Details);
    return result;
}

void TProgressiveSlider::Finished() {
    const Decoded result = watcher_.result();
    details_->setText(result.Details);
    // shown_ follows only pictures actually shown, so MapShown maps the prefix on screen, not the
    // last one asked for.
    if (!result.Picture.isNull()) {
        picture_->SetPicture(result.Picture);
        shown_ = result.Words;
        if (!result.Caption.isEmpty()) emit Shown(result.Caption);
    }
    // Catches up with the slider. If 100 words are decoding while the slider passes 200 and then
    // 300, 300 is decoded next and 200 never is.
    if (wanted_ != result.Words) Start(wanted_);
}

void TProgressiveSlider::ShowWholeMeasure(const QString& text) {
    details_->setText(QStringLiteral("%1 bytes, the whole stream\n%2")
                          .arg(4 * int64_t(stream_->size()))
                          .arg(text));
}

// Maps shown_ words of the stream, the prefix whose picture the page shows.
StreamMap TProgressiveSlider::MapShown() const {
    return PrefixMap(*stream_, shown_);
}

// Computed on the first call and shared afterwards. If the stream does not open, the empty trace
// is cached too and not retried.
std::shared_ptr<const std::vector<VisitTrace>> TProgressiveSlider::Trace() {
    // From a decoder of its own: the slider's two serve the decoding in the background.
    if (!trace_) {
        // A decoder of its own, because decoder_ and mapper_ may be in use by a background
        // decoding at this moment.
        cPrefixDecoder tracer;
        std::vector<VisitTrace> trace;
        if (tracer.Open(stream_->data(), static_cast<int32_t>(stream_->size())))
            trace = tracer.Trace(tracer.Length());
        trace_ = std::make_shared<const std::vector<VisitTrace>>(std::move(trace));
    }
    return trace_;
}

void TProgressiveSlider::Step(StepUnit unit, bool forward) {
    // A reference into stops_, indexed by the unit's value, so filling it caches the stops for
    // later steps.
    std::optional<std::vector<int32_t>>& stops = stops_[size_t(unit)];
    if (!stops) stops = StepStops(*Trace(), unit);
    // Setting the value fires valueChanged, which updates the tip and decodes the new prefix, just
    // like a drag.
    slider_->setValue(StepFrom(*stops, slider_->value(), forward));
}
