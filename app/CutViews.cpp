// The significance and bit-plane views of a compressed page, and their decoding.
#include "app/CutViews.h"

#include <QStringList>
#include <QtConcurrent>

#include <algorithm>
#include <array>
#include <bit>
#include <set>

namespace {

// tab20, its darker hue of each pair first: neighbouring passes differ in hue, and passes ten
// apart share one, the later lighter.
constexpr std::array<QRgb, 20> kPassColours = {0x1f77b4, 0xff7f0e, 0x2ca02c, 0xd62728, 0x9467bd,
                                               0x8c564b, 0xe377c2, 0x7f7f7f, 0xbcbd22, 0x17becf,
                                               0xaec7e8, 0xffbb78, 0x98df8a, 0xff9896, 0xc5b0d5,
                                               0xc49c94, 0xf7b6d2, 0xc7c7c7, 0xdbdb8d, 0x9edae5};
// Near black for coefficients not yet significant, a colour that no entry of kPassColours uses.
constexpr QRgb kNotSignificant = 0x181818;

// The index of the threshold's highest set bit: 64 has bit width 7, so bit plane 6, and 1 gives 0.
// A zero threshold would give -1, which is why BitPlaneView skips bands whose threshold is 0.
int32_t BitPlaneOf(int32_t threshold) {
    return static_cast<int32_t>(std::bit_width(static_cast<uint32_t>(threshold))) - 1;
}

// Runs on a worker thread. On failure Cut.Words is still set to `words`: Finished compares it with
// the prefix wanted, and without it a failing prefix would be decoded again and again.
CoderCut DecodeCut(cPrefixDecoder& coefficients, cPrefixDecoder& tracer, int32_t words) {
    CoderCut result;
    if (!coefficients.Coefficients(words, result.Cut)) {
        result.Error = QString::fromStdString(coefficients.Error);
        result.Cut.Words = words;
        return result;
    }
    // Bands are addressed by their Band index, which need not run densely or in order, so each
    // plane's row is as long as its largest index plus one; indices without a band keep 0.
    for (const CutPlane& plane : result.Cut.Planes) {
        int32_t bands = 0;
        for (const CutBand& band : plane.Bands)
            bands = std::max(bands, band.Band + 1);
        result.Thresholds.emplace_back(size_t(bands), 0);
    }
    // In the stream's order: each band's last entry is its latest visit.
    for (const VisitTrace& visit : tracer.Trace(words))
        result.Thresholds[size_t(visit.Plane)][size_t(visit.Band)] = visit.Threshold;
    return result;
}

} // namespace

// Both decoders open the same words; if either refuses the header, planes_ stays 0 and Decode does
// nothing from then on.
TCutDecoder::TCutDecoder(std::vector<uint32_t> stream, QObject* parent)
    : QObject(parent), coefficients_(std::make_unique<cPrefixDecoder>()),
      tracer_(std::make_unique<cPrefixDecoder>()) {
    const auto count = static_cast<int32_t>(stream.size());
    if (coefficients_->Open(stream.data(), count) && tracer_->Open(stream.data(), count))
        planes_ = coefficients_->Params().Color ? 3 : 1;
    connect(&watcher_, &QFutureWatcher<CoderCut>::finished, this, &TCutDecoder::Finished);
}

// Waits for a running decoding, which uses the decoders through raw pointers, before the members
// that own them are destroyed.
TCutDecoder::~TCutDecoder() {
    watcher_.waitForFinished();
}

// wanted_ always records the latest request, even when it is not started here: Finished picks it
// up once the running decoding ends. A prefix equal to the one last decoded is not decoded again.
// The lambda takes raw pointers, which stay valid because at most one decoding runs and the
// destructor waits for it.
void TCutDecoder::Decode(int32_t words) {
    wanted_ = words;
    if (planes_ == 0 || watcher_.isRunning() || latest_.Cut.Words == words) return;
    watcher_.setFuture(
        QtConcurrent::run([coefficients = coefficients_.get(), tracer = tracer_.get(), words] {
            return DecodeCut(*coefficients, *tracer, words);
        }));
}

// Runs on the GUI thread. If the slider moved from 100 to 250 words during a decoding, the result
// for 100 is stored but not announced, and 250 is decoded next. Decoded is emitted only when the
// stored prefix is the one last asked for.
void TCutDecoder::Finished() {
    latest_ = watcher_.result();
    if (wanted_ != latest_.Cut.Words)
        Decode(wanted_);
    else
        emit Decoded();
}

// Any negative pass counts as not significant; pass 23 takes entry 23 % 20 = 3, the same colour as
// pass 3.
QColor SignificanceColour(int32_t pass) {
    if (pass < 0) return QColor(kNotSignificant);
    return QColor(kPassColours[size_t(pass) % kPassColours.size()]);
}

// One pixel per coefficient, looked up in the passes at y * Width + x, the same row-major order as
// the plane's coefficients.
QImage SignificanceView(const CutPlane& plane) {
    const std::vector<int8_t> passes = SignificancePasses(plane);
    QImage view(plane.Width, plane.Height, QImage::Format_RGB32);
    for (int32_t y = 0; y < plane.Height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(view.scanLine(y));
        for (int32_t x = 0; x < plane.Width; ++x)
            line[x] = SignificanceColour(passes[size_t(y) * size_t(plane.Width) + size_t(x)]).rgb();
    }
    return view;
}

// The view starts black. Each band with a nonzero threshold is then painted white wherever a
// coefficient's magnitude has bit k set: threshold 32 gives k 5, so -40 (magnitude 101000 in
// binary) shows white and 20 (10100) shows black.
QImage BitPlaneView(const CutPlane& plane, const std::vector<int32_t>& thresholds) {
    QImage view(plane.Width, plane.Height, QImage::Format_Grayscale8);
    view.fill(0);
    for (const CutBand& band : plane.Bands) {
        const int32_t threshold = thresholds[size_t(band.Band)];
        if (threshold == 0) continue;
        const int32_t k = BitPlaneOf(threshold);
        for (int32_t y = band.Rect.Y; y < band.Rect.Bottom(); ++y) {
            uchar* line = view.scanLine(y);
            for (int32_t x = band.Rect.X; x < band.Rect.Right(); ++x) {
                const int16_t value =
                    plane.Coefficients[size_t(y) * size_t(plane.Width) + size_t(x)];
                line[x] = MagnitudeBit(value, k) ? 255 : 0;
            }
        }
    }
    return view;
}

// Only x is scaled. A 320-wide chroma plane under a 640-wide picture gives across 2, so a band at
// x 160 that is 160 wide is framed from 320 to 640. Empty bands get no label, and a band not yet
// visited shows " -" after its name instead of " @threshold".
QList<TImage::Label> CutBandLabels(const CutPlane& plane, int32_t pictureWidth,
                                   const std::vector<int32_t>* thresholds) {
    // A chroma plane is half as wide as the picture it is shown over.
    const double across = double(pictureWidth) / plane.Width;
    QList<TImage::Label> labels;
    for (const CutBand& band : plane.Bands) {
        const BandRect& r = band.Rect;
        if (r.Area() == 0) continue;
        QString text = QString::fromStdString(band.Name);
        if (thresholds) {
            const int32_t threshold = (*thresholds)[size_t(band.Band)];
            text += threshold ? QStringLiteral(" @%1").arg(threshold) : QStringLiteral(" -");
        }
        labels.append({QRectF(r.X * across, r.Y, r.Width * across, r.Height), text});
    }
    return labels;
}

// The set removes duplicates and sorts the passes, so swatches run in ascending order of pass; -1
// is left out of the loop and always added last with its own text.
QString SignificanceLegend(const CutPlane& plane) {
    const std::vector<int8_t> passes = SignificancePasses(plane);
    const std::set<int32_t> made(passes.begin(), passes.end());
    const auto swatch = [](int32_t pass, const QString& text) {
        return QStringLiteral("<span style=\"background-color:%1\">&nbsp;&nbsp;&nbsp;&nbsp;</span>"
                              "&nbsp;%2")
            .arg(SignificanceColour(pass).name(), text);
    };
    QStringList items;
    for (const int32_t pass : made)
        if (pass >= 0) items << swatch(pass, QString::number(pass));
    items << swatch(-1, QStringLiteral("not yet significant"));
    return QStringLiteral("Significant in pass: ") + items.join(QStringLiteral("&nbsp;&nbsp; "));
}

// Each band with a nonzero area contributes its name and first pass, in the layout's order, to the
// last sentence of the tip.
QString SignificanceLegendTip(const CutPlane& plane) {
    QStringList first;
    for (const CutBand& band : plane.Bands)
        if (band.Rect.Area() > 0)
            first << QStringLiteral("%1 %2")
                         .arg(QString::fromStdString(band.Name))
                         .arg(band.FirstPass);
    return QStringLiteral(
               "Each pass visits every band once, and each band at a threshold half that of its "
               "visit before: a band is visited at threshold 64 in its first pass, then at 32 in "
               "the next, 16, 8, 4, 2 and 1. A coefficient becomes significant in the pass that "
               "visits its band at the threshold of its highest bit, so one pass makes "
               "coefficients of different bands significant at different thresholds.\n"
               "The first pass of each band: %1.")
        .arg(first.join(QStringLiteral(", ")));
}
