// The helpers that read a trace's coefficients: the pass that made each significant, and the
// entropy of what the bits code.
#include "codec/StreamTrace.h"

#include "codec/BandLayout.h"
#include "codec/PassKernels.h"

#include <array>
#include <cmath>

// Scans the bands in layout order and returns the first whose half-open Rect holds the point; null
// where a block grid leaves the plane's edges uncovered.
const CutBand* CutPlane::BandAt(int32_t x, int32_t y) const {
    for (const CutBand& band : Bands)
        if (x >= band.Rect.X && x < band.Rect.Right() && y >= band.Rect.Y && y < band.Rect.Bottom())
            return &band;
    return nullptr;
}

int32_t SignificancePass(const CutBand& band, int32_t value) {
    if (value == 0) return -1;
    // The highest set bit t of the magnitude picks the visit at threshold 2^t: for example, a
    // value of 5 has t = 2, so it became significant in pass FirstPass + 4.
    return band.FirstPass + kBitPlanes - 1 - FloorLog2(value);
}

std::vector<int8_t> SignificancePasses(const CutPlane& plane) {
    // Starts at -1, so samples that no band covers keep the "not significant" mark.
    std::vector<int8_t> passes(plane.Coefficients.size(), int8_t(-1));
    for (const CutBand& band : plane.Bands)
        for (int32_t y = band.Rect.Y; y < band.Rect.Bottom(); ++y)
            for (int32_t x = band.Rect.X; x < band.Rect.Right(); ++x) {
                const size_t at = size_t(y) * size_t(plane.Width) + size_t(x);
                passes[at] = static_cast<int8_t>(SignificancePass(band, plane.Coefficients[at]));
            }
    return passes;
}

double EntropyBitsOf(const int16_t* values, int64_t count) {
    // A decoded magnitude is at most 2^kBitPlanes - 1.
    constexpr int32_t kLargest = (1 << kBitPlanes) - 1;
    std::array<int64_t, 2 * kLargest + 1> counts{};
    for (int64_t i = 0; i < count; ++i)
        ++counts[size_t(values[i] + kLargest)];
    double bits = 0.0;
    for (const int64_t n : counts)
        if (n > 0) bits += double(n) * std::log2(double(count) / double(n));
    return bits;
}
