// Figures and reports of the result pages: what the pages show, written to files to keep or
// to put in a paper.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <vector>

class QTabWidget;
class QWidget;

// A page as a figure: the widget whose drawing it is and the lines under it.
struct PageFigure {
    QWidget* View = nullptr;
    QStringList Caption;
};

// The figure of result page `index`: its picture as drawn at its current view (with the
// difference or coefficient view and labels shown), or its chart, or the page as drawn, captioned
// with the working picture's file, the page's caption and its tip, but for the command line.
PageFigure FigureOfPage(const QTabWidget* pages, int index, const QString& pictureFile);
// The view as drawn, a white band under it holding the caption's lines.
QImage FigureImage(const PageFigure& figure);
// Write the figure to `path`: SVG for a name ending in ".svg" (a chart as lines and text),
// else PNG. The file is replaced only once complete; std::runtime_error says why it was not.
void ExportFigure(const PageFigure& figure, const QString& path);

// One page of a report: its caption, its tip a line each, its picture, and for a chart the
// points it draws as a table (the header, then a row a point).
struct ReportPage {
    QString Caption;
    QStringList Tip;
    QImage Picture;
    QStringList TableHeader;
    std::vector<QStringList> TableRows;
};

// The report's pages: the working picture, then every result page in order.
std::vector<ReportPage> ReportPages(const QTabWidget* pages, const QImage& original,
                                    const QString& pictureFile);
// One self-contained XHTML document: every picture a PNG inside it, no file or address outside.
QString ReportHtml(const QString& title, const std::vector<ReportPage>& pages);
// Write the report to `path`, replacing it only once complete; std::runtime_error says why not.
void ExportReport(const QString& path, const QString& title, const std::vector<ReportPage>& pages);
