// The two Daubechies filters in Q12 fixed point: 4096 stands for 1.0, and every product is
// brought back to whole samples by adding 2048 and shifting right by 12 (halves round up).
#include "wavelet/Daubechies.h"

#include <cstddef>

namespace {

// Q12 product of a constant and a sample sum, rounded to the nearest whole sample.
inline int32_t Q12(int32_t constant, int32_t value) {
    return (constant * value + 2048) >> 12;
}

// Daubechies 4: sqrt(3); sqrt(3) / 4 and (sqrt(3) - 2) / 4; (sqrt(3) + 1) / sqrt(2) and
// (sqrt(3) - 1) / sqrt(2). The prediction is 7095 although sqrt(3) * 4096 is 7094.48.
constexpr int32_t D4Predict = 7095;
constexpr int32_t D4UpdateHere = 1774;
constexpr int32_t D4UpdateNext = -274;
constexpr int32_t D4LowScale = 7913;
constexpr int32_t D4HighScale = 2120;

// CDF 9/7: alpha, beta, gamma, delta, then 1 / zeta for the low band and zeta for the high
// band (the low band gets the smaller factor).
constexpr int32_t Alpha = -6497;
constexpr int32_t Beta = -217;
constexpr int32_t Gamma = 3616;
constexpr int32_t Delta = 1817;
constexpr int32_t LowScale97 = 3563;
constexpr int32_t HighScale97 = 4709;

inline int32_t D4Update(const int16_t* H, int32_t k) {
    return (D4UpdateHere * H[k] + D4UpdateNext * H[k + 1] + 2048) >> 12;
}

} // namespace

void cDaubechies4::ForwardLine(int16_t* line, int32_t length, int32_t stride) {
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
            H[k] = static_cast<int16_t>(H[k] - Q12(D4Predict, L[k]));
        ExtendBands(nL, nH);
        for (int32_t k = 0; k < nL; ++k)
            L[k] = static_cast<int16_t>(L[k] + D4Update(H, k));
        ExtendBands(nL, nH);
        for (int32_t k = 0; k < nH; ++k)
            H[k] = static_cast<int16_t>(H[k] + L[k - 1]);
    }

    for (int32_t k = 0; k < nL; ++k)
        line[k * step] = static_cast<int16_t>(Q12(D4LowScale, L[k]));
    for (int32_t k = 0; k < nH; ++k)
        line[(nL + k) * step] = static_cast<int16_t>(Q12(D4HighScale, H[k]));
}

void cDaubechies4::InverseLine(int16_t* line, int32_t length, int32_t stride) {
    if (!ScratchFits(length)) return;
    const int32_t nH = length >> 1;
    const int32_t nL = length - nH;
    int16_t* L = Low();
    int16_t* H = High();
    const ptrdiff_t step = stride;

    // The reciprocal scaling: each band is multiplied by the other band's forward factor.
    for (int32_t k = 0; k < nL; ++k)
        L[k] = static_cast<int16_t>(Q12(D4HighScale, line[k * step]));
    for (int32_t k = 0; k < nH; ++k)
        H[k] = static_cast<int16_t>(Q12(D4LowScale, line[(nL + k) * step]));

    for (int32_t r = 0; r < Repeats; ++r) {
        ExtendBands(nL, nH);
        for (int32_t k = 0; k < nH; ++k)
            H[k] = static_cast<int16_t>(H[k] - L[k - 1]);
        ExtendBands(nL, nH);
        for (int32_t k = 0; k < nL; ++k)
            L[k] = static_cast<int16_t>(L[k] - D4Update(H, k));
        ExtendBands(nL, nH);
        for (int32_t k = 0; k < nH; ++k)
            H[k] = static_cast<int16_t>(H[k] + Q12(D4Predict, L[k]));
    }
    MergeLine(line, length, stride);
}

void cDaubechies_9_7::ForwardLine(int16_t* line, int32_t length, int32_t stride) {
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
            H[k] = static_cast<int16_t>(H[k] + Q12(Alpha, L[k] + L[k + 1]));
        ExtendBands(nL, nH);
        for (int32_t k = 0; k < nL; ++k)
            L[k] = static_cast<int16_t>(L[k] + Q12(Beta, H[k - 1] + H[k]));
        ExtendBands(nL, nH);
        for (int32_t k = 0; k < nH; ++k)
            H[k] = static_cast<int16_t>(H[k] + Q12(Gamma, L[k] + L[k + 1]));
        ExtendBands(nL, nH);
        for (int32_t k = 0; k < nL; ++k)
            L[k] = static_cast<int16_t>(L[k] + Q12(Delta, H[k - 1] + H[k]));
    }

    for (int32_t k = 0; k < nL; ++k)
        line[k * step] = static_cast<int16_t>(Q12(LowScale97, L[k]));
    for (int32_t k = 0; k < nH; ++k)
        line[(nL + k) * step] = static_cast<int16_t>(Q12(HighScale97, H[k]));
}

void cDaubechies_9_7::InverseLine(int16_t* line, int32_t length, int32_t stride) {
    if (!ScratchFits(length)) return;
    const int32_t nH = length >> 1;
    const int32_t nL = length - nH;
    int16_t* L = Low();
    int16_t* H = High();
    const ptrdiff_t step = stride;

    // The reciprocal scaling: each band is multiplied by the other band's forward factor.
    for (int32_t k = 0; k < nL; ++k)
        L[k] = static_cast<int16_t>(Q12(HighScale97, line[k * step]));
    for (int32_t k = 0; k < nH; ++k)
        H[k] = static_cast<int16_t>(Q12(LowScale97, line[(nL + k) * step]));

    for (int32_t r = 0; r < Repeats; ++r) {
        ExtendBands(nL, nH);
        for (int32_t k = 0; k < nL; ++k)
            L[k] = static_cast<int16_t>(L[k] - Q12(Delta, H[k - 1] + H[k]));
        ExtendBands(nL, nH);
        for (int32_t k = 0; k < nH; ++k)
            H[k] = static_cast<int16_t>(H[k] - Q12(Gamma, L[k] + L[k + 1]));
        ExtendBands(nL, nH);
        for (int32_t k = 0; k < nL; ++k)
            L[k] = static_cast<int16_t>(L[k] - Q12(Beta, H[k - 1] + H[k]));
        ExtendBands(nL, nH);
        for (int32_t k = 0; k < nH; ++k)
            H[k] = static_cast<int16_t>(H[k] - Q12(Alpha, L[k] + L[k + 1]));
    }
    MergeLine(line, length, stride);
}
