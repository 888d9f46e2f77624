// The codec's filter: each pair becomes its floor mean and its difference, and the difference
// is corrected by the slope of the neighbouring means.
#include "wavelet/WaveletPelk.h"

#include <cstddef>

void cWavelet_Pelk::ForwardLine(int16_t* line, int32_t length, int32_t stride) {
    if (!ScratchFits(length)) return;
    const int32_t nH = length >> 1;
    const int32_t nL = length - nH;
    int16_t* L = Low();
    int16_t* H = High();
    const ptrdiff_t step = stride;

    for (int32_t k = 0; k < nH; ++k) {
        const int32_t a = line[2 * k * step];
        const int32_t b = line[(2 * k + 1) * step];
        L[k] = static_cast<int16_t>((a + b) >> 1);
        H[k] = static_cast<int16_t>(a - b);
    }
    if (nL > nH) L[nL - 1] = line[(length - 1) * step];

    for (int32_t r = 0; r < Repeats; ++r) {
        ExtendBands(nL, nH);
        for (int32_t k = 0; k < nH; ++k)
            H[k] = static_cast<int16_t>(H[k] + ((L[k + 1] - L[k - 1] + 2) >> 2));
    }

    for (int32_t k = 0; k < nL; ++k)
        line[k * step] = L[k];
    for (int32_t k = 0; k < nH; ++k)
        line[(nL + k) * step] = H[k];
}

void cWavelet_Pelk::InverseLine(int16_t* line, int32_t length, int32_t stride) {
    if (!ScratchFits(length)) return;
    const int32_t nH = length >> 1;
    const int32_t nL = length - nH;
    int16_t* L = Low();
    int16_t* H = High();
    const ptrdiff_t step = stride;

    for (int32_t k = 0; k < nL; ++k)
        L[k] = line[k * step];
    for (int32_t k = 0; k < nH; ++k)
        H[k] = line[(nL + k) * step];

    for (int32_t r = 0; r < Repeats; ++r) {
        ExtendBands(nL, nH);
        for (int32_t k = 0; k < nH; ++k)
            H[k] = static_cast<int16_t>(H[k] - ((L[k + 1] - L[k - 1] + 2) >> 2));
    }

    // Undo the averaging split: from the floor mean and the difference, a and b again.
    for (int32_t k = 0; k < nH; ++k) {
        const int32_t mean = L[k];
        const int32_t difference = H[k];
        line[2 * k * step] = static_cast<int16_t>(mean + ((difference + 1) >> 1));
        line[(2 * k + 1) * step] = static_cast<int16_t>(mean - (difference >> 1));
    }
    if (nL > nH) line[(length - 1) * step] = L[nL - 1];
}
