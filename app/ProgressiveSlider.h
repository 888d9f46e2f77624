// TProgressiveSlider: the bar under a compressed page's or a stream page's picture that decodes
// any prefix of the page's stream, from 4 words to the whole stream. Moving the slider decodes
// off the GUI thread (the latest position wins) and shows that picture on the page with its
// bytes, bpp, where the cut falls among the passes and its measures; a play button runs through
// the stream, and the step buttons (and their keys) go to the end of the next or previous visit,
// pass or bit plane of the stream's trace. Stream Map asks for the map of the prefix shown,
// Passes for the trace, Rate-Distortion for the sweep of the working picture.
#pragma once

#include "codec/PrefixDecoder.h"
#include "image/RgbPicture.h"
#include "shell/Passes.h"

#include <QFutureWatcher>
#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QSlider;
class TImage;

class TProgressiveSlider : public QWidget {
    Q_OBJECT
  public:
    // The slider of a page showing `picture`, decoded from `stream`; `reference` is the picture
    // that was coded, which the prefixes are measured against, or null when the page has none
    // (its prefixes are then shown without measures, and there is no sweep to ask for). It starts
    // at the whole stream.
    TProgressiveSlider(std::vector<uint32_t> stream, std::shared_ptr<const RgbPicture> reference,
                       TImage* picture, QWidget* parent = nullptr);
    ~TProgressiveSlider() override;

    QSlider* Slider() const { return slider_; }
    // Decode the prefix of that many words and show it; while a decoding runs, only the latest
    // position asked for is decoded after it.
    void ShowWords(int32_t words);
    // Words of the picture the page shows, and whether a decoding is still to come.
    int32_t ShownWords() const { return shown_; }
    bool Busy() const { return watcher_.isRunning(); }
    // The page's stream.
    std::shared_ptr<const std::vector<uint32_t>> Stream() const { return stream_; }
    // Where the bits of the prefix shown go.
    StreamMap MapShown() const;
    // The measures of the whole stream's picture, shown until the slider moves.
    void ShowWholeMeasure(const QString& text);
    // Every visit of the whole stream, worked out when first asked for (a few milliseconds for
    // a stream of 2048 x 2048 pixels).
    std::shared_ptr<const std::vector<VisitTrace>> Trace();
    // Move the slider to the end of the next (forward) or previous visit, pass or bit plane.
    void Step(StepUnit unit, bool forward);

  signals:
    // A prefix measured against the reference is shown: the page's caption for it.
    void Shown(const QString& caption);
    void MapRequested();
    void PassesRequested();
    // The Rate-Distortion button: the sweep of the working picture.
    void RateDistortionRequested();

  private:
    struct Decoded {
        int32_t Words = 0;
        QImage Picture;
        QString Caption;
        QString Details;
    };
    void Start(int32_t words);
    void Finished();
    Decoded DecodeWords(int32_t words);
    // The slider's tip: the prefix in bytes and words.
    void ShowPosition(int32_t words);

    std::shared_ptr<const std::vector<uint32_t>> stream_;
    std::shared_ptr<const RgbPicture> reference_;
    TImage* picture_;
    // Used by one decoding at a time: the one running.
    cPrefixDecoder decoder_;
    cPrefixDecoder mapper_;
    int32_t shown_;
    int32_t wanted_;
    QFutureWatcher<Decoded> watcher_;
    std::shared_ptr<const std::vector<VisitTrace>> trace_;
    // The stops of each unit, once a step has asked for them.
    std::array<std::optional<std::vector<int32_t>>, kStepUnits> stops_;
    QTimer player_;

    QSlider* slider_;
    QPushButton* play_;
    QPushButton* map_;
    QPushButton* passes_;
    QPushButton* sweep_;
    QLabel* details_;
};
