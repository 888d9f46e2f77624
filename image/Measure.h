// How far a decoded picture lies from the picture it was coded from, in every measure the
// program shows: the squared error and PSNR in YUV 4:2:2, in RGB and on Y, SSIM in RGB and on
// Y, and MS-SSIM on Y. One function makes them all, a row at a time, for every face.
#pragma once

#include "image/Image.h"
#include "image/RgbPicture.h"

#include <cstdint>
#include <optional>
#include <vector>

struct Measure {
    // All three planes of the YUV 4:2:2 forms (the measure of the "[Compressed]" caption).
    double MseYuv = 0.0;
    double PsnrYuv = 0.0;
    // The rendered picture against the picture as loaded (the measure of the "[YUV]" caption).
    double MseRgb = 0.0;
    double PsnrRgb = 0.0;
    // Y alone.
    double MseY = 0.0;
    double PsnrY = 0.0;
    // The mean of the SSIMs of R, G and B, the SSIM of the Y planes and their MS-SSIM; none for
    // a picture too small for the window (or, for MS-SSIM, for its five scales).
    std::optional<double> SsimRgb;
    std::optional<double> SsimY;
    std::optional<double> MsSsimY;
};

// A decoded picture in YUV form (rendered to RGB as RenderRGB renders it) measured against the
// picture as loaded (converted to YUV as ConvertToYUV converts it). Nothing when the two differ
// in size or the decoded picture is not a YUV picture.
std::optional<Measure> MeasurePicture(const RgbPicture& reference, const cImage& decoded);
// A decoded picture in RGB (converted to YUV for the YUV measures) measured against the picture
// as loaded. Nothing when the two differ in size.
std::optional<Measure> MeasurePicture(const RgbPicture& reference, const RgbPicture& decoded);

// The local SSIM of the Y planes of two pictures of the same size: one value a pixel, those
// whose window reaches past the picture taking the value of the nearest whole window. Empty
// when the sizes differ or a side is under the window's.
std::vector<float> SsimMapY(const RgbPicture& reference, const RgbPicture& result);
