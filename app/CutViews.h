// The coder made visible on a compressed page: the coefficients that the prefix of its stream
// shown decodes to, coloured by the pass that made each of them significant, or the bit plane
// that the latest visit of each band read, with the bands framed. TCutDecoder decodes them off
// the GUI thread, as the progressive slider decodes its pictures.
#pragma once

#include "app/PictureControl.h"
#include "codec/PrefixDecoder.h"

#include <QColor>
#include <QFutureWatcher>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// The coefficients of a prefix and where each band's visits stand at its end.
struct CoderCut {
    CoefficientCut Cut;
    // Per plane, per band in the layout's order: the threshold of the band's latest visit within
    // the prefix (that visit may be cut short), 0 before its first.
    std::vector<std::vector<int32_t>> Thresholds;
    // Why the prefix could not be decoded; empty when it was.
    QString Error;
};

class TCutDecoder : public QObject {
    Q_OBJECT
  public:
    explicit TCutDecoder(std::vector<uint32_t> stream, QObject* parent = nullptr);
    ~TCutDecoder() override;

    // 1 for a grey stream, 3 with colour; 0 when the stream's header was refused.
    int32_t Planes() const { return planes_; }
    // Decode the prefix of that many words; while a decoding runs, only the latest asked for
    // is decoded after it.
    void Decode(int32_t words);
    bool Busy() const { return watcher_.isRunning(); }
    // The latest prefix decoded (Cut.Words 0 before the first).
    const CoderCut& Latest() const { return latest_; }

  signals:
    void Decoded();

  private:
    void Finished();

    // One decodes the coefficients, going on from the prefix before; the other traces the
    // visits, which would make the first start over. Used by the one decoding running.
    std::unique_ptr<cPrefixDecoder> coefficients_;
    std::unique_ptr<cPrefixDecoder> tracer_;
    int32_t planes_ = 0;
    int32_t wanted_ = 0;
    CoderCut latest_;
    QFutureWatcher<CoderCut> watcher_;
};

// The colour of the coefficients that pass `pass` made significant: tab20's ten darker hues
// (blue, orange, green, red, purple, brown, pink, grey, olive, cyan) for passes 0 to 9, then its
// ten lighter ones for passes 10 to 19, over again from pass 20; near black for -1, a
// coefficient not yet significant.
QColor SignificanceColour(int32_t pass);
// The plane's coefficients as SignificanceColour of SignificancePasses, plane-sized.
QImage SignificanceView(const CutPlane& plane);
// Bit log2(threshold) of each coefficient's magnitude, white for 1 and black for 0, where
// `thresholds` are those of the latest visit of each band (CoderCut::Thresholds of the plane);
// black in bands not yet visited.
QImage BitPlaneView(const CutPlane& plane, const std::vector<int32_t>& thresholds);
// The bands of the plane framed and named over a picture `pictureWidth` wide, which a chroma
// plane is stretched over; with thresholds, each name followed by its latest visit's.
QList<TImage::Label> CutBandLabels(const CutPlane& plane, int32_t pictureWidth,
                                   const std::vector<int32_t>* thresholds);
// A swatch of each pass that made coefficients of the plane significant and of the coefficients
// not yet significant, as rich text; its tip says at which threshold a pass visits each band.
QString SignificanceLegend(const CutPlane& plane);
QString SignificanceLegendTip(const CutPlane& plane);
