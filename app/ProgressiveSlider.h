// TProgressiveSlider: the bar under a compressed page's picture that decodes any prefix of the
// page's stream, from 4 words to the whole stream. Moving the slider decodes off the GUI thread
// (the latest position wins) and shows that picture on the page with its bytes, bpp, where the
// cut falls among the passes and its measures; a play button runs through the stream; Stream Map
// asks for the map of the prefix shown, Rate-Distortion for the sweep of the working picture.
#pragma once

#include "codec/PrefixDecoder.h"
#include "image/RgbPicture.h"

#include <QFutureWatcher>
#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QSlider;
class TImage;

class TProgressiveSlider : public QWidget {
    Q_OBJECT
  public:
    // The slider of a page showing `picture`, decoded from `stream`; `reference` is the picture
    // that was coded, which the prefixes are measured against. It starts at the whole stream.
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
    // Where the bits of the prefix shown go.
    StreamMap MapShown() const;
    // The measures of the whole stream's picture, shown until the slider moves.
    void ShowWholeMeasure(const QString& text);

  signals:
    // A prefix is shown: the page's caption for it.
    void Shown(const QString& caption);
    void MapRequested();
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

    std::vector<uint32_t> stream_;
    std::shared_ptr<const RgbPicture> reference_;
    TImage* picture_;
    // Used by one decoding at a time: the one running.
    cPrefixDecoder decoder_;
    cPrefixDecoder mapper_;
    int32_t shown_;
    int32_t wanted_;
    QFutureWatcher<Decoded> watcher_;
    QTimer player_;

    QSlider* slider_;
    QPushButton* play_;
    QPushButton* map_;
    QPushButton* sweep_;
    QLabel* details_;
};
