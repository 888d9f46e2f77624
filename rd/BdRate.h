// BD-rate and BD-PSNR: how far apart two rate-distortion curves lie, averaged over the span
// both cover. BD-rate reads the rate (log10 of bits per pixel) as a function of quality: the
// extra bits in percent that the tested coder needs for the same quality. BD-PSNR reads the
// quality as a function of the log rate: what the tested coder gains at the same rate.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How a curve is drawn through its points. Pchip: the monotone piecewise cubic of SciPy's
// PchipInterpolator; Cubic: one cubic polynomial fitted by least squares, as the first form of
// the measure did; Akima: SciPy 1.10's Akima1DInterpolator.
enum class BdMethod : int32_t { Pchip = 0, Cubic = 1, Akima = 2 };
inline constexpr BdMethod kBdMethods[] = {BdMethod::Pchip, BdMethod::Cubic, BdMethod::Akima};
// "pchip", "cubic" or "akima".
const char* BdMethodName(BdMethod method);
std::optional<BdMethod> BdMethodNamed(std::string_view name);
// The fewest points (of distinct quality, and of distinct rate) a curve needs: four for the
// cubic, two for pchip (a straight line), three for Akima, whose slopes at the ends are
// extrapolated from two segments.
int32_t BdMinPoints(BdMethod method);

// A point of a curve: its rate and the quality there (PSNR in dB, or any measure where higher
// is better).
struct BdPoint {
    double Bpp = 0.0;
    double Quality = 0.0;
};

struct BdDelta {
    // Why the curves cannot be compared, as one sentence; empty when they were.
    std::string Error;
    // BD-rate in percent: positive when the tested coder needs more bits than the anchor.
    double Rate = 0.0;
    // BD-PSNR in the quality's unit: positive when the tested coder is better.
    double Quality = 0.0;
    // The span of quality that BD-rate covers, where both curves have points.
    double Low = 0.0;
    double High = 0.0;
    // The span of rate, in bits per pixel, that BD-PSNR covers.
    double BppLow = 0.0;
    double BppHigh = 0.0;
};

// The tested curve against the anchor, its points in any order. A quality reached more than
// once counts at its smallest rate (for BD-rate); a rate measured more than once at its
// highest quality (for BD-PSNR).
BdDelta MeasureBdDelta(const std::vector<BdPoint>& anchor, const std::vector<BdPoint>& tested,
                       BdMethod method);
