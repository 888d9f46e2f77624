// The two Daubechies filters in Q12 fixed point: 4096 stands for 1.0, and every product is
// brought back to whole samples by adding 2048 and shifting right by 12 (halves round up).
#include "wavelet/Daubechies.h"

namespace {

// Q12 product of a constant and a sample sum, rounded to the nearest whole sample.
inline int32_t Q12(int32_t constant, int32_t value) {
    return (constant * value + 2048) >> 12;
}

// Daubechies 4: sqrt(3); sqrt(3) / 4 and (sqrt(3) - 2) / 4; (sqrt(3) + 1) / sqrt(2) and
// (sqrt(3) - 1) / sqrt(2). The prediction is 7095 although sqrt(3) * 4096 is 7094.48.
constexpr int32_t kD4Predict = 7095;
constexpr int32_t kD4UpdateHere = 1774;
constexpr int32_t kD4UpdateNext = -274;
constexpr int32_t kD4LowScale = 7913;
constexpr int32_t kD4HighScale = 2120;

// CDF 9/7: alpha, beta, gamma, delta, then 1 / zeta for the low band and zeta for the high
// band (the low band gets the smaller factor).
constexpr int32_t kAlpha = -6497;
constexpr int32_t kBeta = -217;
constexpr int32_t kGamma = 3616;
constexpr int32_t kDelta = 1817;
constexpr int32_t kLowScale97 = 3563;
constexpr int32_t kHighScale97 = 4709;

inline int32_t D4Update(const int16_t* H, int32_t k) {
    return (kD4UpdateHere * H[k] + kD4UpdateNext * H[k + 1] + 2048) >> 12;
}

// A band's scaling by a Q12 factor, at the end of the forward filter or the start of the
// inverse.
struct Q12Scale {
    int32_t factor;
    int32_t operator()(int32_t sample) const { return Q12(factor, sample); }
};

} // namespace

void cDaubechies4::ForwardLine(int16_t* line, int32_t length, int32_t stride) {
    if (!ScratchFits(length)) return;
    const LineBands b = Bands(length);
    SplitLine(b, line, stride);
    LiftHigh(b, [&](int32_t k) { return -Q12(kD4Predict, b.L[k]); });
    LiftLow(b, [&](int32_t k) { return D4Update(b.H, k); });
    LiftHigh(b, [&](int32_t k) { return b.L[k - 1]; });
    WriteBands(b, line, stride, Q12Scale{kD4LowScale}, Q12Scale{kD4HighScale});
}

void cDaubechies4::InverseLine(int16_t* line, int32_t length, int32_t stride) {
    if (!ScratchFits(length)) return;
    const LineBands b = Bands(length);
    // The reciprocal scaling: each band is multiplied by the other band's forward factor.
    ReadBands(b, line, stride, Q12Scale{kD4HighScale}, Q12Scale{kD4LowScale});
    LiftHigh(b, [&](int32_t k) { return -b.L[k - 1]; });
    LiftLow(b, [&](int32_t k) { return -D4Update(b.H, k); });
    LiftHigh(b, [&](int32_t k) { return Q12(kD4Predict, b.L[k]); });
    MergeLine(b, line, stride);
}

void cDaubechies_9_7::ForwardLine(int16_t* line, int32_t length, int32_t stride) {
    if (!ScratchFits(length)) return;
    const LineBands b = Bands(length);
    SplitLine(b, line, stride);
    LiftHigh(b, [&](int32_t k) { return Q12(kAlpha, b.L[k] + b.L[k + 1]); });
    LiftLow(b, [&](int32_t k) { return Q12(kBeta, b.H[k - 1] + b.H[k]); });
    LiftHigh(b, [&](int32_t k) { return Q12(kGamma, b.L[k] + b.L[k + 1]); });
    LiftLow(b, [&](int32_t k) { return Q12(kDelta, b.H[k - 1] + b.H[k]); });
    WriteBands(b, line, stride, Q12Scale{kLowScale97}, Q12Scale{kHighScale97});
}

void cDaubechies_9_7::InverseLine(int16_t* line, int32_t length, int32_t stride) {
    if (!ScratchFits(length)) return;
    const LineBands b = Bands(length);
    // The reciprocal scaling: each band is multiplied by the other band's forward factor.
    ReadBands(b, line, stride, Q12Scale{kHighScale97}, Q12Scale{kLowScale97});
    LiftLow(b, [&](int32_t k) { return -Q12(kDelta, b.H[k - 1] + b.H[k]); });
    LiftHigh(b, [&](int32_t k) { return -Q12(kGamma, b.L[k] + b.L[k + 1]); });
    LiftLow(b, [&](int32_t k) { return -Q12(kBeta, b.H[k - 1] + b.H[k]); });
    LiftHigh(b, [&](int32_t k) { return -Q12(kAlpha, b.L[k] + b.L[k + 1]); });
    MergeLine(b, line, stride);
}
