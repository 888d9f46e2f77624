// The chart of `wavelet-cli rd --plot`: PSNR in YUV against bits per pixel on a log axis, one
// curve per picture and series, as a PNG picture or an SVG drawing.
#pragma once

#include "rd/RateDistortion.h"
#include "shell/OutputFile.h"

#include <string>
#include <vector>

struct RdPlotCurve {
    std::string Picture;
    Coder Who = Coder::Wavelet;
    // Our series' settings; the Compress command's for a peer.
    CodecSettings Settings;
    std::vector<RdPoint> Points;
};

// The command's chart of that name: SVG when its name ends in ".svg", otherwise a picture in
// the format of its extension. Refused (std::runtime_error, one sentence naming the file) as
// AddPictureOutput refuses a picture, before the command writes anything.
OutputFile& AddRdPlot(OutputFiles& outputs, const std::string& path);

// Draw the curves into the chart that AddRdPlot opened. Needs a QGuiApplication for the text.
// Returns why the drawing failed, as one sentence; empty when it did not (a failed write is
// then Commit's to tell).
std::string WriteRdPlot(const std::vector<RdPlotCurve>& curves, OutputFile& file);
