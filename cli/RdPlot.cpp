// The rd chart, drawn once through QPainter onto a picture or an SVG generator.
#include "cli/RdPlot.h"

#include "cli/PictureFile.h"
#include "shell/Files.h"
#include "shell/OutputFile.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace {

// The chart's size, used both as the picture's pixels and as the SVG's size and view box, so both
// outputs share one layout and the area below.
constexpr int kWidth = 960;
constexpr int kHeight = 560;
// The plot area inside the margins left for the axes' labels and the legend.
const QRectF kArea(70.0, 40.0, 600.0, 460.0);

// Finds the span of every drawn point and rounds it out to whole decades of bits per pixel and to
// multiples of 5 dB. It then draws the grid and its labels, the frame and the titles. Last comes
// one path and one legend entry per curve, in the curves' order.
void Draw(QPainter& painter, const std::vector<RdPlotCurve>& curves) {
    // The span starts empty: low at infinity and high at zero or minus infinity, so the first
    // drawn point sets both of its ends.
    double lowBpp = std::numeric_limits<double>::infinity();
    double highBpp = 0.0;
    double lowPsnr = lowBpp;
    double highPsnr = -lowBpp;
    // A picture decoded without loss has no PSNR to draw (it reads 1000 dB).
    const auto drawn = [](const RdPoint& point) { return point.Measured.MseYuv > 0.0; };
    for (const RdPlotCurve& curve : curves)
        for (const RdPoint& point : curve.Points) {
            if (!drawn(point)) continue;
            lowBpp = std::min(lowBpp, point.Bpp);
            highBpp = std::max(highBpp, point.Bpp);
            lowPsnr = std::min(lowPsnr, point.Measured.PsnrYuv);
            highPsnr = std::max(highPsnr, point.Measured.PsnrYuv);
        }
    // With no drawn point, or every point at one rate, low is not below high. If both were 1 bpp,
    // left and right would both be 0 and at() would divide by zero. A fixed span of 0.01 to 10 bpp
    // is used instead.
    if (!(lowBpp < highBpp)) {
        lowBpp = 0.01;
        highBpp = 10.0;
    }
    // The same for PSNR: no drawn point, or every point at one quality, gives the span 0 to 60 dB.
    if (!(lowPsnr < highPsnr)) {
        lowPsnr = 0.0;
        highPsnr = 60.0;
    }
    // Example: bpp from 0.05 to 2 gives log10 values of -1.30 and 0.30, so left is -2 and right is
    // 1, three decades from 0.01 to 10. PSNR from 27.3 to 41.8 dB gives bottom 25 and top 45.
    const double left = std::floor(std::log10(lowBpp));
    const double right = std::ceil(std::log10(highBpp));
    const double bottom = 5.0 * std::floor(lowPsnr / 5.0);
    const double top = 5.0 * std::ceil(highPsnr / 5.0);
    // x is linear in log10 of bpp across the whole decades, and y rises from the area's bottom.
    // Example: with left -2 and right 1, 0.1 bpp lands a third of the way across, at 70 + 200 =
    // 270.
    const auto at = [&](double bpp, double psnr) {
        return QPointF(kArea.left() + (std::log10(bpp) - left) / (right - left) * kArea.width(),
                       kArea.bottom() - (psnr - bottom) / (top - bottom) * kArea.height());
    };

    painter.fillRect(QRectF(0, 0, kWidth, kHeight), Qt::white);
    painter.setRenderHint(QPainter::Antialiasing);
    // One vertical grid line and one label per decade, both ends included. The label is the
    // decade's power of ten, such as 0.01 or 10. The PSNR passed to at() is ignored, as only x is
    // used.
    for (double decade = left; decade <= right; ++decade) {
        const double x = at(std::pow(10.0, decade), bottom).x();
        painter.setPen(QPen(Qt::lightGray, 1));
        painter.drawLine(QPointF(x, kArea.top()), QPointF(x, kArea.bottom()));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(x - 40, kArea.bottom() + 4, 80, 16), Qt::AlignCenter,
                         QString::number(std::pow(10.0, decade), 'g', 6));
    }
    // A horizontal line every 5 dB from bottom to top, with its value right-aligned in the margin
    // left of the area. The bpp passed to at() is ignored, as only y is used.
    for (double psnr = bottom; psnr <= top; psnr += 5.0) {
        const double y = at(lowBpp, psnr).y();
        painter.setPen(QPen(Qt::lightGray, 1));
        painter.drawLine(QPointF(kArea.left(), y), QPointF(kArea.right(), y));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(0, y - 8, kArea.left() - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(psnr));
    }
    painter.setPen(Qt::black);
    painter.drawRect(kArea);
    painter.drawText(QRectF(kArea.left(), kArea.bottom() + 22, kArea.width(), 18), Qt::AlignCenter,
                     QStringLiteral("bits per pixel"));
    painter.drawText(QRectF(kArea.left(), 10, kArea.width(), 20), Qt::AlignCenter,
                     QStringLiteral("PSNR in YUV [dB] against bits per pixel"));

    // Indexed by the Coder's value. A peer, or our series at the Compress command's settings,
    // always takes its coder's colour.
    static const QColor colours[kCoders] = {QColor(31, 119, 180), QColor(214, 39, 40),
                                            QColor(44, 160, 44)};
    // Our series of other settings than the Compress command's, in the order they come.
    static const QColor others[] = {
        QColor(255, 127, 14),  QColor(148, 103, 189), QColor(140, 86, 75), QColor(227, 119, 194),
        QColor(127, 127, 127), QColor(188, 189, 34),  QColor(23, 190, 207)};
    // Our other settings in the order the curves first bring them. A curve's index in this list
    // picks a colour from others, starting again after the seventh.
    std::vector<CodecSettings> otherSettings;
    // Example: a sweep of levels 3 and 5 with the other settings left at their defaults. The
    // level-5 series has the Compress command's settings and gets colours[Wavelet]; the level-3
    // series is the first other one and gets others[0].
    const auto colourOf = [&](const RdPlotCurve& curve) {
        if (curve.Who != Coder::Wavelet || curve.Settings == CodecSettings())
            return colours[static_cast<int>(curve.Who)];
        auto found = std::find(otherSettings.begin(), otherSettings.end(), curve.Settings);
        if (found == otherSettings.end())
            found = otherSettings.insert(otherSettings.end(), curve.Settings);
        return others[size_t(found - otherSettings.begin()) % std::size(others)];
    };
    static const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine,
                                          Qt::DashDotLine};
    // Pictures in the order their curves first come. A picture's index picks its dash style,
    // starting again after the fourth, so every curve of one picture shares a style.
    std::vector<std::string> pictures;
    for (size_t i = 0; i < curves.size(); ++i) {
        const RdPlotCurve& curve = curves[i];
        if (std::find(pictures.begin(), pictures.end(), curve.Picture) == pictures.end())
            pictures.push_back(curve.Picture);
        const size_t picture =
            size_t(std::find(pictures.begin(), pictures.end(), curve.Picture) - pictures.begin());
        const QPen pen(colourOf(curve), 1.5, styles[picture % 4]);
        // The path starts at the first drawn point. Points without a PSNR are skipped, so their
        // neighbours are joined directly.
        QPainterPath path;
        for (const RdPoint& point : curve.Points) {
            if (!drawn(point)) continue;
            const QPointF p = at(point.Bpp, point.Measured.PsnrYuv);
            if (path.elementCount() == 0)
                path.moveTo(p);
            else
                path.lineTo(p);
        }
        painter.setPen(pen);
        painter.drawPath(path);
        // Legend entry i sits 18 units below the one before, right of the area. It shows a short
        // stroke in the curve's pen, then the picture's file name and the series' title.
        const double y = kArea.top() + 18.0 * double(i);
        painter.drawLine(QPointF(kArea.right() + 12, y + 8), QPointF(kArea.right() + 40, y + 8));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(kArea.right() + 46, y, kWidth - kArea.right() - 46, 16),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         QFileInfo(QString::fromStdString(curve.Picture)).fileName() +
                             QStringLiteral(", ") +
                             QString::fromStdString(SeriesTitle(curve.Who, curve.Settings)));
    }
}

} // namespace

OutputFile& AddRdPlot(OutputFiles& outputs, const std::string& path) {
    // Any extension but "svg" is checked as a picture format by AddPictureOutput. An SVG is added
    // as a plain output with the usual "not written" sentence.
    if (ExtensionOf(path) != "svg") return AddPictureOutput(outputs, path);
    return outputs.Add(path, FileNotWritten(path));
}

std::string WriteRdPlot(const std::vector<RdPlotCurve>& curves, OutputFile& file) {
    // The same extension test as AddRdPlot, so each file is drawn as it was opened.
    if (ExtensionOf(file.Path()) == "svg") {
        // The generator writes into the OutputFile. The painter is ended when it leaves scope at
        // the return, which completes the SVG.
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        svg.setSize(QSize(kWidth, kHeight));
        svg.setViewBox(QRect(0, 0, kWidth, kHeight));
        svg.setTitle(QStringLiteral("Rate-distortion"));
        QPainter painter(&svg);
        Draw(painter, curves);
        return {};
    }
    QImage picture(kWidth, kHeight, QImage::Format_RGB888);
    {
        QPainter painter(&picture);
        Draw(painter, curves);
    }
    return WritePicture(picture, file);
}
