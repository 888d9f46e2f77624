// The progressive slider: prefixes of a page's stream decoded off the GUI thread.
#include "app/ProgressiveSlider.h"

#include "app/PictureControl.h"
#include "shell/Commands.h"
#include "shell/Picture.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>

namespace {

// Steps of the play button from the start to the whole stream, and the time between them.
constexpr int kPlaySteps = 60;
constexpr int kPlayIntervalMs = 100;

} // namespace

TProgressiveSlider::TProgressiveSlider(std::vector<uint32_t> stream,
                                       std::shared_ptr<const RgbPicture> reference, TImage* picture,
                                       QWidget* parent)
    : QWidget(parent), stream_(std::move(stream)), reference_(std::move(reference)),
      picture_(picture), shown_(static_cast<int32_t>(stream_.size())), wanted_(shown_),
      slider_(new QSlider(Qt::Horizontal)), play_(new QPushButton(QStringLiteral("Play"))),
      map_(new QPushButton(QStringLiteral("Stream Map"))),
      sweep_(new QPushButton(QStringLiteral("Rate-Distortion"))), details_(new QLabel) {
    setObjectName(QStringLiteral("ProgressiveSlider"));
    play_->setObjectName(QStringLiteral("btnPlay"));
    map_->setObjectName(QStringLiteral("btnStreamMap"));
    sweep_->setObjectName(QStringLiteral("btnPageRateDistortion"));
    sweep_->setToolTip(QStringLiteral("The rate-distortion sweep of the working picture (Ctrl+R)"));
    decoder_.Open(stream_.data(), shown_);
    mapper_.Open(stream_.data(), shown_);
    slider_->setRange(static_cast<int>(kMinBudgetWords), shown_);
    slider_->setValue(shown_);
    slider_->setToolTip(QStringLiteral("Words of the stream decoded"));
    // The figures go under the slider, wrapped, so that the bar fits a narrow pane.
    auto* row = new QHBoxLayout;
    row->addWidget(play_);
    row->addWidget(slider_, 1);
    row->addWidget(map_);
    row->addWidget(sweep_);
    details_->setObjectName(QStringLiteral("ProgressiveDetails"));
    details_->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addLayout(row);
    layout->addWidget(details_);
    details_->setText(QStringLiteral("%1 bytes, the whole stream").arg(4 * int64_t(shown_)));

    connect(slider_, &QSlider::valueChanged, this, [this](int words) { ShowWords(words); });
    connect(map_, &QPushButton::clicked, this, &TProgressiveSlider::MapRequested);
    connect(sweep_, &QPushButton::clicked, this, &TProgressiveSlider::RateDistortionRequested);
    connect(&watcher_, &QFutureWatcher<Decoded>::finished, this, &TProgressiveSlider::Finished);
    player_.setInterval(kPlayIntervalMs);
    connect(&player_, &QTimer::timeout, this, [this] {
        const int step = std::max(1, (slider_->maximum() - slider_->minimum()) / kPlaySteps);
        slider_->setValue(std::min(slider_->maximum(), slider_->value() + step));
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
        if (slider_->value() == slider_->maximum()) slider_->setValue(slider_->minimum());
        play_->setText(QStringLiteral("Pause"));
        player_.start();
    });
}

TProgressiveSlider::~TProgressiveSlider() {
    watcher_.waitForFinished();
}

void TProgressiveSlider::ShowWords(int32_t words) {
    wanted_ = words;
    if (!watcher_.isRunning()) Start(words);
}

void TProgressiveSlider::Start(int32_t words) {
    watcher_.setFuture(QtConcurrent::run([this, words] { return DecodeWords(words); }));
}

TProgressiveSlider::Decoded TProgressiveSlider::DecodeWords(int32_t words) {
    const PrefixOutcome prefix = DecodePrefix(decoder_, mapper_, words, *reference_);
    Decoded result;
    result.Words = words;
    if (!prefix.Error.empty()) {
        result.Details = QString::fromStdString(prefix.Error);
        return result;
    }
    result.Picture = PictureFromImage(prefix.Picture);
    result.Caption = QString::fromStdString(prefix.Caption);
    result.Details = QString::fromStdString(prefix.Details);
    return result;
}

void TProgressiveSlider::Finished() {
    const Decoded result = watcher_.result();
    details_->setText(result.Details);
    if (!result.Picture.isNull()) {
        picture_->SetPicture(result.Picture);
        shown_ = result.Words;
        emit Shown(result.Caption);
    }
    if (wanted_ != result.Words) Start(wanted_);
}

void TProgressiveSlider::ShowWholeMeasure(const QString& text) {
    details_->setText(QStringLiteral("%1 bytes, the whole stream\n%2")
                          .arg(4 * int64_t(stream_.size()))
                          .arg(text));
}

StreamMap TProgressiveSlider::MapShown() const {
    return PrefixMap(stream_, shown_);
}
