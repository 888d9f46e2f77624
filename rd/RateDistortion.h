// Rate-distortion of a picture: our embedded stream cut at a sweep of lengths, beside JPEG
// (libjpeg-turbo, 4:2:2, a sweep of qualities) and JPEG 2000 (OpenJPEG, CDF 9/7 over 5 levels,
// at our byte targets), every decoded picture measured by the same code.
#pragma once

#include "codec/CodecParams.h"
#include "image/Image.h"
#include "image/Measure.h"

#include "image/RgbPicture.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

enum class Coder : int32_t { Wavelet = 0, Jpeg = 1, Jpeg2000 = 2 };
inline constexpr int32_t kCoders = 3;
// "wavelet", "jpeg" or "jpeg2000": the names the command-line tool and its files use.
const char* CoderName(Coder coder);
// "Wavelet", "JPEG" or "JPEG 2000": the names a reader sees.
const char* CoderTitle(Coder coder);
// A curve's name in the tool's files: the coder's, with our settings after a slash when they
// are not the Compress command's ("wavelet/L3/S1/P0"). The peers have no settings of ours.
std::string SeriesName(Coder coder, const CodecSettings& settings);
// The same for a reader: "Wavelet", "Wavelet L3/S1/P0", "JPEG".
std::string SeriesTitle(Coder coder, const CodecSettings& settings);

// One point of a curve.
struct RdPoint {
    Coder Who = Coder::Wavelet;
    // What the coder was given: our stream's words, JPEG's quality, JPEG 2000's ratio of the
    // picture's bytes to the target's.
    double Setting = 0.0;
    // The size of what the coder wrote, and that size in bits per pixel.
    int64_t Bytes = 0;
    double Bpp = 0.0;
    // The decoded picture against the picture as loaded.
    Measure Measured;
    // Our stream's settings, which tell our series apart; the Compress command's for a peer.
    CodecSettings Settings;
};

struct RdOptions {
    // The range of our sweep in bits per pixel; a From of 0 starts at the smallest legal
    // target. Our stream is coded once at To; the sweep ends at its length.
    double FromBpp = 0.0;
    double ToBpp = 8.0;
    // Points of our curve and of JPEG's qualities.
    int32_t Points = 40;
    // Colour, or luma alone (the peers always code colour).
    bool Color = true;
    bool Jpeg = true;
    bool Jpeg2000 = true;
    // One series of ours for each, in this order: each coded once at To and cut at the sweep's
    // points. JPEG 2000 takes the byte targets of the first.
    std::vector<CodecSettings> Settings = {CodecSettings()};
    // Called with each point as it is measured and the index of the curve it joins, so that a
    // chart can draw the curves as they grow: on a worker's thread, never two at once. A
    // peer's points may come in any order.
    std::function<void(size_t curve, const RdPoint& point)> OnPoint;
    // Workers: our series, JPEG's points and JPEG 2000's run side by side on this many threads
    // (the caller's among them), taken in that order; 1 runs them one after another.
    int32_t Threads = 1;
};

// The work of a JPEG 2000 point against a point of ours or of JPEG: OpenJPEG codes and decodes
// a picture in about five times the time a cut of ours or a JPEG point takes, measures included
// (at 2048 x 2048 about 0.6 s against 0.1 s).
inline constexpr int32_t kJpeg2000Work = 5;
// Called after each point with the work done and the work in all, a point of ours or of JPEG
// counting 1 and one of JPEG 2000 kJpeg2000Work; returning false stops the sweep. Called on a
// worker's thread, never two at once.
using RdProgress = std::function<bool(int32_t done, int32_t total)>;

struct RdSweep {
    // Why nothing was measured, as one sentence; empty when the sweep ran.
    std::string Error;
    // True when the progress callback stopped it; the curves hold what was done.
    bool Cancelled = false;
    // The picture's own YUV 4:2:2 form measured: its PSNR in RGB is the ceiling of our curves',
    // whose streams code that form.
    std::optional<Measure> RoundTrip;
    // The stream of our first series at the largest target, as its file holds it; the other
    // series' streams are let go once their cuts are measured.
    std::vector<uint32_t> Stream;
    // Our curves in the order of the options' settings, then JPEG's and JPEG 2000's when asked
    // for, all of them once the settings are checked; points by increasing bytes.
    std::vector<std::vector<RdPoint>> Curves;
};

// The cuts of our sweep: `points` lengths in words from `from` to `to` (at least
// kMinBudgetWords), evenly spaced in log, rounded and without repeats.
std::vector<int32_t> SweepCuts(int32_t from, int32_t to, int32_t points);
// JPEG's qualities: `points` from 1 to 100, evenly spaced, without repeats.
std::vector<int32_t> SweepQualities(int32_t points);

// The sweep of a picture; with the picture, it holds at most RdBytesPerPixel(options) bytes a
// pixel at once. Every series' settings are checked before any is coded. The progress total
// counts every series: a series not yet coded counts its points in full until its cuts are
// known (repeats dropped), so the total may shrink as the sweep goes on.
RdSweep SweepRateDistortion(const RgbPicture& rgb, const RdOptions& options,
                            const RdProgress& progress = {});
// The same for an RGB image of samples 0..255.
RdSweep SweepRateDistortion(const cImage& rgb, const RdOptions& options,
                            const RdProgress& progress = {});
// The memory that the sweep of a picture holds at most, in bytes a pixel, the picture's own 3
// included: our stream at the highest target, its decoded cuts and their measures, and what
// the peers asked for take while they code and decode.
double RdBytesPerPixel(const RdOptions& options);

// The points as CSV under the header line (picture, coder (SeriesName), setting, bytes, bpp,
// mse_yuv, psnr_yuv, mse_rgb, psnr_rgb, psnr_y, ssim_rgb, ssim_y, ms_ssim_y; a measure the
// picture's size does not define is left empty), one line each, numbers with "." whatever the
// locale; a picture name holding a comma or a quote is quoted.
std::string RdCsvHeader();
std::string RdCsvRow(const std::string& picture, const RdPoint& point);
