/*
 * Turns result pages into files. For a figure, a page's view is found (its picture control, else
 * its chart, else the whole page), and a white band holding the caption is added below it; it is
 * then written as PNG or SVG. For a report, each page's picture, tip and, for rate-distortion
 * pages, a table of points are gathered and written as one HTML document with PNGs embedded in it.
 * CaptionRect and DrawCaption give PNG and SVG figures the same caption geometry. Every file goes
 * through WriteFileOrThrow, which turns any failure into a std::runtime_error naming the file.
 */
#include "app/Export.h"

#include "app/PictureControl.h"
#include "app/RateDistortionPage.h"
#include "rd/RateDistortion.h"
#include "shell/OutputFile.h"

#include <QBuffer>
#include <QChartView>
#include <QFile>
#include <QFontMetrics>
#include <QPainter>
#include <QSvgGenerator>
#include <QTabWidget>

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace {

// The tip's lines but the command line, which a reader of a figure has no use for.
QStringList TipLines(const QString& tip) {
    QStringList lines;
    for (const QString& line : tip.split(u'\n'))
        if (!line.startsWith(QStringLiteral("Command line: "))) lines << line;
    return lines;
}

// The gap in pixels between the caption band's edges and its text, on every side.
constexpr int kMargin = 6;
// A figure is at least this wide, so that its caption stays readable under a small picture.
constexpr int kMinCaptionWidth = 480;

// The caption band's rectangle under a view of that size, and the text's flags.
constexpr int kCaptionFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
// The text is wrapped at the band's width less both margins, measured inside a very tall rectangle
// so that height never limits it. A 200 x 150 view gives a band 480 wide starting at y 150, with
// text wrapped to 468 pixels.
QRect CaptionRect(const QSize& view, const QString& text, const QFont& font) {
    const int width = std::max(view.width(), kMinCaptionWidth);
    const QRect bounds = QFontMetrics(font).boundingRect(QRect(0, 0, width - 2 * kMargin, 100000),
                                                         kCaptionFlags, text);
    return QRect(0, view.height(), width, bounds.height() + 2 * kMargin);
}

// The caption drawn into its band.
void DrawCaption(QPainter& painter, const QRect& band, const QString& text) {
    painter.fillRect(band, Qt::white);
    painter.setPen(Qt::black);
    painter.drawText(band.adjusted(kMargin, kMargin, -kMargin, -kMargin), kCaptionFlags, text);
}

// The bytes as a file that replaces `path` only once complete; throws saying why not.
void WriteFileOrThrow(const QString& path, const QString& what,
                      const std::function<bool(QIODevice&)>& write) {
    // There are three outcomes. Open can fail. The write can fail without the file recording a
    // failure of its own, which is reported as not drawn. Otherwise the text Commit returns is
    // used, and an empty text means success.
    OutputFile file(QFile::encodeName(path).toStdString());
    QString why;
    if (!file.Open())
        why = file.errorString();
    else if (!write(file) && !file.Failed())
        why = QStringLiteral("it could not be drawn");
    else
        why = QString::fromStdString(file.Commit());
    if (!why.isEmpty())
        throw std::runtime_error(
            QStringLiteral("Cannot write the %1 \"%2\": %3").arg(what, path, why).toStdString());
}

// Encodes the picture as PNG into memory and wraps its base64 in a data URI, so the report needs
// no file beside it.
QString PngDataUri(const QImage& picture) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

QString Number(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

// A measurement that is absent prints as "n/a"; one that is present prints with four decimals.
QString Optional(const std::optional<double>& value) {
    return value ? Number(*value, 4) : QStringLiteral("n/a");
}

} // namespace

// The page's descendants are searched for a picture control first, then a chart. The caption
// starts with the picture's file and the tab text, then adds the tip's lines, leaving out the
// command line and any line starting "Picture: ", which would repeat the first.
PageFigure FigureOfPage(const QTabWidget* pages, int index, const QString& pictureFile) {
    QWidget* sheet = pages->widget(index);
    PageFigure figure;
    if (auto* picture = sheet->findChild<TImage*>())
        figure.View = picture;
    else if (auto* chart = sheet->findChild<QChartView*>())
        figure.View = chart;
    else
        figure.View = sheet;
    figure.Caption << QStringLiteral("Picture: ") + pictureFile << pages->tabText(index);
    for (const QString& line : TipLines(pages->tabToolTip(index)))
        if (!line.startsWith(QStringLiteral("Picture: "))) figure.Caption << line;
    return figure;
}

// The grab is converted to RGB32 to match the figure image. The image height is band.bottom() + 1
// because QRect's bottom is inclusive: a band at y 150 that is 40 tall has bottom 189, so the
// image is 190 pixels tall.
QImage FigureImage(const PageFigure& figure) {
    const QImage view = figure.View->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QString text = figure.Caption.join(u'\n');
    const QRect band = CaptionRect(view.size(), text, QFont());
    QImage image(band.width(), band.bottom() + 1, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawImage(0, 0, view);
    DrawCaption(painter, band, text);
    return image;
}

void ExportFigure(const PageFigure& figure, const QString& path) {
    // Any name not ending in ".svg", in any letter case, is written as PNG, whatever its
    // extension.
    if (!path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
        const QImage image = FigureImage(figure);
        WriteFileOrThrow(path, QStringLiteral("figure"),
                         [&image](QIODevice& file) { return image.save(&file, "PNG"); });
        return;
    }
    const QString text = figure.Caption.join(u'\n');
    // The SVG uses the widget's size rather than a grab's, because the widget is rendered into the
    // SVG directly.
    const QSize view = figure.View->size();
    const QRect band = CaptionRect(view, text, QFont());
    WriteFileOrThrow(path, QStringLiteral("figure"), [&](QIODevice& file) {
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        svg.setSize(QSize(band.width(), band.bottom() + 1));
        svg.setViewBox(QRect(0, 0, band.width(), band.bottom() + 1));
        // Its pixels are the screen's: the drawing opens at the size the page shows.
        svg.setResolution(figure.View->logicalDpiX());
        // The title is the caption's second line, the tab text; value() gives an empty text if
        // that line is missing.
        svg.setTitle(figure.Caption.value(1));
        QPainter painter;
        // A painter that cannot begin returns false, which WriteFileOrThrow reports as "it could
        // not be drawn" unless the file itself has failed.
        if (!painter.begin(&svg)) return false;
        // Drawn again rather than grabbed, so that a chart's lines and text stay lines and text.
        figure.View->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        DrawCaption(painter, band, text);
        return painter.end();
    });
}

// The first page is the working picture, with its file and size as the tip. A page with a picture
// control gives the control's stored picture rather than a grab, so the report holds it without
// the view's zoom or labels. A rate-distortion page also gives one table row per point, over all
// its curves in order.
std::vector<ReportPage> ReportPages(const QTabWidget* pages, const QImage& original,
                                    const QString& pictureFile) {
    std::vector<ReportPage> report;
    report.push_back(
        {QStringLiteral("Original"),
         {QStringLiteral("Picture: ") + pictureFile,
          QStringLiteral("%1 x %2 pixels").arg(original.width()).arg(original.height())},
         original,
         {},
         {}});
    for (int i = 0; i < pages->count(); ++i) {
        QWidget* sheet = pages->widget(i);
        ReportPage page;
        page.Caption = pages->tabText(i);
        page.Tip = pages->tabToolTip(i).split(u'\n');
        if (const auto* picture = sheet->findChild<TImage*>())
            page.Picture = picture->Picture();
        else if (auto* chart = sheet->findChild<QChartView*>())
            page.Picture = chart->grab().toImage();
        else
            page.Picture = sheet->grab().toImage();
        if (const auto* rd = qobject_cast<const TRateDistortionPage*>(sheet)) {
            page.TableHeader = {"Series",        "Bytes",       "bpp",    "PSNR YUV [dB]",
                                "PSNR RGB [dB]", "PSNR Y [dB]", "SSIM Y", "MS-SSIM Y"};
            for (const std::vector<RdPoint>& curve : rd->Sweep().Curves)
                for (const RdPoint& point : curve)
                    page.TableRows.push_back(
                        {QString::fromStdString(SeriesTitle(point.Who, point.Settings)),
                         QString::number(point.Bytes), Number(point.Bpp, 4),
                         Number(point.Measured.PsnrYuv, 2), Number(point.Measured.PsnrRgb, 2),
                         Number(point.Measured.PsnrY, 2), Optional(point.Measured.SsimY),
                         Optional(point.Measured.MsSsimY)});
        }
        report.push_back(std::move(page));
    }
    return report;
}

// The title, captions, tips and cells are HTML-escaped, and meta and img are self-closed. Sections
// are numbered from 0, so page0 is the original picture.
QString ReportHtml(const QString& title, const std::vector<ReportPage>& pages) {
    // Markup that is XML as well as HTML, so that any XML reader takes it apart.
    QString html =
        QStringLiteral(
            "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta "
            "charset=\"utf-8\"/>\n<title>%1</title>\n"
            "<style>\nbody { font-family: sans-serif; margin: 1em 2em; }\n"
            "section { margin-bottom: 2em; }\npre { white-space: pre-wrap; }\n"
            "img { max-width: 100%; image-rendering: pixelated; }\n"
            "table { border-collapse: collapse; font-size: small; }\n"
            "th, td { border: 1px solid #999; padding: 0.1em 0.4em; text-align: right; }\n"
            "</style>\n</head>\n<body>\n<h1>%1</h1>\n")
            .arg(title.toHtmlEscaped());
    for (size_t i = 0; i < pages.size(); ++i) {
        const ReportPage& page = pages[i];
        html += QStringLiteral("<section class=\"page\" id=\"page%1\">\n<h2>%2</h2>\n")
                    .arg(i)
                    .arg(page.Caption.toHtmlEscaped());
        if (!page.Tip.isEmpty())
            html += QStringLiteral("<pre>%1</pre>\n").arg(page.Tip.join(u'\n').toHtmlEscaped());
        // A page without a picture gets no img, which would otherwise carry an empty data URI.
        if (!page.Picture.isNull())
            html += QStringLiteral("<img alt=\"%1\" src=\"%2\"/>\n")
                        .arg(page.Caption.toHtmlEscaped(), PngDataUri(page.Picture));
        // A table is written only when a header is set, which ReportPages does only for
        // rate-distortion pages.
        if (!page.TableHeader.isEmpty()) {
            html += QStringLiteral("<table>\n<tr>");
            for (const QString& cell : page.TableHeader)
                html += QStringLiteral("<th>%1</th>").arg(cell.toHtmlEscaped());
            html += QStringLiteral("</tr>\n");
            for (const QStringList& row : page.TableRows) {
                html += QStringLiteral("<tr>");
                for (const QString& cell : row)
                    html += QStringLiteral("<td>%1</td>").arg(cell.toHtmlEscaped());
                html += QStringLiteral("</tr>\n");
            }
            html += QStringLiteral("</table>\n");
        }
        html += QStringLiteral("</section>\n");
    }
    return html + QStringLiteral("</body>\n</html>\n");
}

void ExportReport(const QString& path, const QString& title, const std::vector<ReportPage>& pages) {
    // Encoded as UTF-8 to match the charset the document declares; a write shorter than the whole
    // text counts as a failure.
    const QByteArray html = ReportHtml(title, pages).toUtf8();
    WriteFileOrThrow(path, QStringLiteral("report"),
                     [&html](QIODevice& file) { return file.write(html) == html.size(); });
}
