// The codec's filter: each pair becomes its floor mean and its difference, and the difference
// is corrected by the slope of the neighbouring means.
#include "wavelet/WaveletPelk.h"

#include <algorithm>
#include <cstddef>

namespace {

// A quarter of the slope of the means around L[k], rounded.
inline int32_t Slope(const int16_t* L, int32_t k) {
    return (L[k + 1] - L[k - 1] + 2) >> 2;
}

// Rows of a block of columns: the block holds row r of the region's columns c0 .. c0 + n - 1 at
// r * kWidth, so each step below runs over one block row at a time, which the compiler turns
// into vector operations.
template <int32_t kWidth> struct ColumnBlockRows {
    int16_t* Block;
    int32_t n;   // columns in the block
    int32_t nL;  // low-pass rows, the first ones
    int32_t nH;  // high-pass rows, after them

    int16_t* Row(int32_t r) const { return Block + ptrdiff_t(r) * kWidth; }
    int16_t* Low(int32_t k) const { return Row(k); }
    int16_t* High(int32_t k) const { return Row(nL + k); }
    // L[k - 1] and L[k + 1], mirrored about the band's end samples: L[-1] = L[1] and
    // L[nL] = L[nL - 2], both L[0] when nL = 1.
    const int16_t* LowBefore(int32_t k) const { return Low(k > 0 ? k - 1 : nL > 1 ? 1 : 0); }
    const int16_t* LowAfter(int32_t k) const {
        return Low(k + 1 < nL ? k + 1 : nL > 1 ? nL - 2 : 0);
    }

    // H[k] += sign * Slope(L, k) on every high-pass row, kept to 16 bits.
    void LiftHigh(int32_t sign) const {
        for (int32_t k = 0; k < nH; ++k) {
            int16_t* __restrict h = High(k);
            const int16_t* __restrict before = LowBefore(k);
            const int16_t* __restrict after = LowAfter(k);
            for (int32_t c = 0; c < n; ++c)
                h[c] = static_cast<int16_t>(h[c] + sign * ((after[c] - before[c] + 2) >> 2));
        }
    }
};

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

void cWavelet_Pelk::ColumnLines(int16_t* plane, ptrdiff_t pitch, int32_t cw, int32_t ch,
                                bool forward) {
    if (Repeats != 1) return cWavelet::ColumnLines(plane, pitch, cw, ch, forward);
    // A column of one sample is its own transform.
    if (ch < 2) return;
    constexpr int32_t kWidth = kColumnBlock;
    const int32_t nH = ch >> 1, nL = ch - nH;
    for (int32_t c0 = 0; c0 < cw; c0 += kWidth) {
        const ColumnBlockRows<kWidth> b{ColumnBlock(), std::min(kWidth, cw - c0), nL, nH};
        const int32_t n = b.n;
        auto planeRow = [&](int32_t r) { return plane + r * pitch + c0; };
        if (forward) {
            // Each pair of rows becomes its floor mean and its difference.
            for (int32_t k = 0; k < nH; ++k) {
                const int16_t* __restrict even = planeRow(2 * k);
                const int16_t* __restrict odd = planeRow(2 * k + 1);
                int16_t* __restrict low = b.Low(k);
                int16_t* __restrict high = b.High(k);
                for (int32_t c = 0; c < n; ++c) {
                    low[c] = static_cast<int16_t>((even[c] + odd[c]) >> 1);
                    high[c] = static_cast<int16_t>(even[c] - odd[c]);
                }
            }
            if (nL > nH) std::copy_n(planeRow(ch - 1), n, b.Low(nL - 1));
            b.LiftHigh(1);
            for (int32_t r = 0; r < ch; ++r)
                std::copy_n(b.Row(r), n, planeRow(r));
            continue;
        }
        for (int32_t r = 0; r < ch; ++r)
            std::copy_n(planeRow(r), n, b.Row(r));
        b.LiftHigh(-1);
        // From the floor mean and the difference, the pair of rows again.
        for (int32_t k = 0; k < nH; ++k) {
            const int16_t* __restrict low = b.Low(k);
            const int16_t* __restrict high = b.High(k);
            int16_t* __restrict even = planeRow(2 * k);
            int16_t* __restrict odd = planeRow(2 * k + 1);
            for (int32_t c = 0; c < n; ++c) {
                even[c] = static_cast<int16_t>(low[c] + ((high[c] + 1) >> 1));
                odd[c] = static_cast<int16_t>(low[c] - (high[c] >> 1));
            }
        }
        if (nL > nH) std::copy_n(b.Low(nL - 1), n, planeRow(ch - 1));
    }
}
