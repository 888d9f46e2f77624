// The codec's filter: each pair becomes its floor mean and its difference, and the difference
// is corrected by the slope of the neighbouring means.
#include "wavelet/WaveletPelk.h"

namespace {

// A quarter of the slope of the means around L[k], rounded.
inline int32_t Slope(const int16_t* L, int32_t k) {
    return (L[k + 1] - L[k - 1] + 2) >> 2;
}

} // namespace

void cWavelet_Pelk::ForwardLine(int16_t* line, int32_t length, int32_t stride) {
    if (!ScratchFits(length)) return;
    const LineBands b = Bands(length);
    SplitLine(b, line, stride, [](int32_t even, int32_t odd) {
        return SamplePair{(even + odd) >> 1, even - odd};
    });
    for (int32_t r = 0; r < Repeats; ++r)
        LiftHigh(b, [&](int32_t k) { return Slope(b.L, k); });
    WriteBands(b, line, stride);
}

void cWavelet_Pelk::InverseLine(int16_t* line, int32_t length, int32_t stride) {
    if (!ScratchFits(length)) return;
    const LineBands b = Bands(length);
    ReadBands(b, line, stride);
    for (int32_t r = 0; r < Repeats; ++r)
        LiftHigh(b, [&](int32_t k) { return -Slope(b.L, k); });
    // Undo the averaging split: from the floor mean and the difference, the pair again.
    MergeLine(b, line, stride, [](int32_t mean, int32_t difference) {
        return SamplePair{mean + ((difference + 1) >> 1), mean - (difference >> 1)};
    });
}
