// The (4,4) interpolating filter: taps -1, 9, 9, -1 over 16 predict the odd samples, the same
// taps over 32 update the even ones.
#include "wavelet/Wavelet44.h"

namespace {

// Cubic interpolation of the low band between L[k] and L[k + 1].
inline int32_t Predict(const int16_t* L, int32_t k) {
    return (9 * (L[k] + L[k + 1]) - (L[k - 1] + L[k + 2]) + 8) >> 4;
}

// Update of L[k] from the four nearest high-pass samples.
inline int32_t Update(const int16_t* H, int32_t k) {
    return (9 * (H[k - 1] + H[k]) - (H[k - 2] + H[k + 1]) + 16) >> 5;
}

// The high band leaves the forward filter doubled and enters the inverse halved.
struct Doubled {
    int32_t operator()(int32_t sample) const { return 2 * sample; }
};
struct Halved {
    int32_t operator()(int32_t sample) const { return sample >> 1; }
};

} // namespace

void cWavelet_4_4_128::ForwardLine(int16_t* line, int32_t length, int32_t stride) {
    if (!ScratchFits(length)) return;
    const LineBands b = Bands(length);
    SplitLine(b, line, stride);
    LiftHigh(b, [&](int32_t k) { return -Predict(b.L, k); });
    LiftLow(b, [&](int32_t k) { return Update(b.H, k); });
    WriteBands(b, line, stride, Unscaled{}, Doubled{});
}

void cWavelet_4_4_128::InverseLine(int16_t* line, int32_t length, int32_t stride) {
    if (!ScratchFits(length)) return;
    const LineBands b = Bands(length);
    ReadBands(b, line, stride, Unscaled{}, Halved{});
    LiftLow(b, [&](int32_t k) { return -Update(b.H, k); });
    LiftHigh(b, [&](int32_t k) { return Predict(b.L, k); });
    MergeLine(b, line, stride);
}
