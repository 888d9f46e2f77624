// The chart of `wavelet-cli rd --plot`: PSNR in YUV against bits per pixel on a log axis, one
// curve per picture and series, as a PNG picture or an SVG drawing.
#pragma once

#include "rd/RateDistortion.h"

#include <string>
#include <vector>

struct RdPlotCurve {
    std::string Picture;
    Coder Who = Coder::Wavelet;
    // Our series' settings; the Compress command's for a peer.
    CodecSettings Settings;
    std::vector<RdPoint> Points;
};

// Draw the curves into `path`: SVG when its name ends in ".svg", otherwise a picture in the
// format of its extension. Needs a QGuiApplication for the text. Returns why the file was not
// written, as one sentence; empty when it was.
std::string WriteRdPlot(const std::vector<RdPlotCurve>& curves, const std::string& path);
