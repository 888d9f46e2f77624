// The loops of the codec's filter. Compiled once per level as kernels::KERNEL_LEVEL; nothing
// but the table has external linkage (see image/Cpu.h).
#include "wavelet/PelkKernels.h"

#include "wavelet/Wavelet.h"

#include <cstddef>
#include <cstdint>

namespace kernels::KERNEL_LEVEL {
namespace {

// n samples from one row to another.
void CopyRow(const int16_t* __restrict from, int32_t n, int16_t* __restrict to) {
    for (int32_t c = 0; c < n; ++c)
        to[c] = from[c];
}

// A quarter of the slope of the means around L[k], rounded.
int32_t Slope(const int16_t* L, int32_t k) {
    return (L[k + 1] - L[k - 1] + 2) >> 2;
}

// Rows of a block of columns: the block holds row r of the region's columns c0 .. c0 + n - 1 at
// r * kWidth, so each step below runs over one block row at a time, which the compiler turns
// into vector operations.
template <int32_t kWidth> struct ColumnBlockRows {
    int16_t* Block;
    int32_t n;  // columns in the block
    int32_t nL; // low-pass rows, the first ones
    int32_t nH; // high-pass rows, after them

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

// The high band of one line in scratch (three slots before and after each band) lifted:
// H[k] += sign * Slope(L, k), kept to 16 bits, with L mirrored about its end samples
// (L[-1] = L[1], L[nL] = L[nL - 2], both L[0] when nL = 1).
void LiftLineHigh(int16_t* L, int16_t* H, int32_t nL, int32_t nH, int32_t sign) {
    if (nH < 1) return;
    L[-1] = L[nL > 1 ? 1 : 0];
    L[nL] = L[nL > 1 ? nL - 2 : 0];
    for (int32_t k = 0; k < nH; ++k)
        H[k] = static_cast<int16_t>(H[k] + sign * Slope(L, k));
}

// The forward transform of one line: each pair becomes its floor mean and its difference (an
// odd last sample joins the means), the differences are lifted, and the line is rewritten as
// the means followed by the differences. Rows (step 1) get a loop of their own so that the
// compiler can vectorise it.
void ForwardLine(int16_t* line, ptrdiff_t step, int32_t nL, int32_t nH, int16_t* __restrict L,
                 int16_t* __restrict H) {
    if (step == 1) {
        for (int32_t k = 0; k < nH; ++k) {
            const int32_t even = line[2 * k], odd = line[2 * k + 1];
            L[k] = static_cast<int16_t>((even + odd) >> 1);
            H[k] = static_cast<int16_t>(even - odd);
        }
    } else {
        for (int32_t k = 0; k < nH; ++k) {
            const int32_t even = line[2 * k * step], odd = line[(2 * k + 1) * step];
            L[k] = static_cast<int16_t>((even + odd) >> 1);
            H[k] = static_cast<int16_t>(even - odd);
        }
    }
    if (nL > nH) L[nL - 1] = line[2 * nH * step];
    LiftLineHigh(L, H, nL, nH, 1);
    for (int32_t k = 0; k < nL; ++k)
        line[k * step] = L[k];
    for (int32_t k = 0; k < nH; ++k)
        line[(nL + k) * step] = H[k];
}

// The inverse of ForwardLine.
void InverseLine(int16_t* line, ptrdiff_t step, int32_t nL, int32_t nH, int16_t* __restrict L,
                 int16_t* __restrict H) {
    for (int32_t k = 0; k < nL; ++k)
        L[k] = line[k * step];
    for (int32_t k = 0; k < nH; ++k)
        H[k] = line[(nL + k) * step];
    LiftLineHigh(L, H, nL, nH, -1);
    // From the floor mean and the difference, the pair again.
    auto even = [&](int32_t k) { return static_cast<int16_t>(L[k] + ((H[k] + 1) >> 1)); };
    auto odd = [&](int32_t k) { return static_cast<int16_t>(L[k] - (H[k] >> 1)); };
    if (step == 1) {
        for (int32_t k = 0; k < nH; ++k) {
            line[2 * k] = even(k);
            line[2 * k + 1] = odd(k);
        }
    } else {
        for (int32_t k = 0; k < nH; ++k) {
            line[2 * k * step] = even(k);
            line[(2 * k + 1) * step] = odd(k);
        }
    }
    if (nL > nH) line[2 * nH * step] = L[nL - 1];
}

// Every column of the top-left cw x ch region (ch >= 2) lifted a block of columns at a time.
void Columns(int16_t* plane, ptrdiff_t pitch, int32_t cw, int32_t ch, bool forward,
             int16_t* block) {
    constexpr int32_t kWidth = cWavelet::kColumnBlock;
    const int32_t nH = ch >> 1, nL = ch - nH;
    for (int32_t c0 = 0; c0 < cw; c0 += kWidth) {
        const ColumnBlockRows<kWidth> b{block, cw - c0 < kWidth ? cw - c0 : kWidth, nL, nH};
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
            if (nL > nH) CopyRow(planeRow(ch - 1), n, b.Low(nL - 1));
            b.LiftHigh(1);
            for (int32_t r = 0; r < ch; ++r)
                CopyRow(b.Row(r), n, planeRow(r));
            continue;
        }
        for (int32_t r = 0; r < ch; ++r)
            CopyRow(planeRow(r), n, b.Row(r));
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
        if (nL > nH) CopyRow(b.Low(nL - 1), n, planeRow(ch - 1));
    }
}

} // namespace

const PelkKernels kPelk{ForwardLine, InverseLine, Columns};

} // namespace kernels::KERNEL_LEVEL
