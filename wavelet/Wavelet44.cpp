// The (4,4) interpolating filter: taps -1, 9, 9, -1 over 16 predict the odd samples, the same
// taps over 32 update the even ones.
#include "wavelet/Wavelet44.h"

#include <cstddef>

namespace {

// Cubic interpolation of the low band between L[k] and L[k + 1].
inline int32_t Predict(const int16_t* L, int32_t k) {
    return (9 * (L[k] + L[k + 1]) - (L[k - 1] + L[k + 2]) + 8) >> 4;
}

// Update of L[k] from the four nearest high-pass samples.
inline int32_t Update(const int16_t* H, int32_t k) {
    return (9 * (H[k - 1] + H[k]) - (H[k - 2] + H[k + 1]) + 16) >> 5;
}

} // namespace

void cWavelet_4_4_128::ForwardLine(int16_t* line, int32_t length, int32_t stride) {
    if (!ScratchFits(length)) return;
    const int32_t nH = length >> 1;
    const int32_t nL = length - nH;
    int16_t* L = Low();
    int16_t* H = High();
    const ptrdiff_t step = stride;

    SplitLine(line, length, stride);
    for (int32_t r = 0; r < Repeats; ++r) {
        ExtendBands(nL, nH);
        for (int32_t k = 0; k < nH; ++k)
            H[k] = static_cast<int16_t>(H[k] - Predict(L, k));
        ExtendBands(nL, nH);
        for (int32_t k = 0; k < nL; ++k)
            L[k] = static_cast<int16_t>(L[k] + Update(H, k));
    }

    for (int32_t k = 0; k < nL; ++k)
        line[k * step] = L[k];
    for (int32_t k = 0; k < nH; ++k)
        line[(nL + k) * step] = static_cast<int16_t>(2 * H[k]);
}

void cWavelet_4_4_128::InverseLine(int16_t* line, int32_t length, int32_t stride) {
    if (!ScratchFits(length)) return;
    const int32_t nH = length >> 1;
    const int32_t nL = length - nH;
    int16_t* L = Low();
    int16_t* H = High();
    const ptrdiff_t step = stride;

    for (int32_t k = 0; k < nL; ++k)
        L[k] = line[k * step];
    for (int32_t k = 0; k < nH; ++k)
        H[k] = static_cast<int16_t>(line[(nL + k) * step] >> 1);

    for (int32_t r = 0; r < Repeats; ++r) {
        ExtendBands(nL, nH);
        for (int32_t k = 0; k < nL; ++k)
            L[k] = static_cast<int16_t>(L[k] - Update(H, k));
        ExtendBands(nL, nH);
        for (int32_t k = 0; k < nH; ++k)
            H[k] = static_cast<int16_t>(H[k] + Predict(L, k));
    }
    MergeLine(line, length, stride);
}
