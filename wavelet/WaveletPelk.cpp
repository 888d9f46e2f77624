// The codec's filter: each pair becomes its floor mean and its difference, and the difference
// is corrected by the slope of the neighbouring means. The loops are in PelkKernels.cpp.
#include "wavelet/WaveletPelk.h"

#include "wavelet/PelkKernels.h"

#include <cstddef>

const PelkKernels& PelkKernelsFor(cpu::Level level) {
    static constexpr cpu::KernelTables<PelkKernels> kTables = CPU_KERNEL_TABLES(kPelk);
    return kTables.For(level);
}

namespace {

// The kernels of the level the program uses, chosen on first use.
const PelkKernels& Kernels() {
    static const PelkKernels& kernels = PelkKernelsFor(cpu::Best());
    return kernels;
}

} // namespace

void cWavelet_Pelk::ForwardLine(int16_t* line, int32_t length, int32_t stride) {
    if (!ScratchFits(length)) return;
    const LineBands b = Bands(length);
    Kernels().ForwardLine(line, stride, b.nL, b.nH, b.L, b.H);
}

void cWavelet_Pelk::InverseLine(int16_t* line, int32_t length, int32_t stride) {
    if (!ScratchFits(length)) return;
    const LineBands b = Bands(length);
    Kernels().InverseLine(line, stride, b.nL, b.nH, b.L, b.H);
}

void cWavelet_Pelk::ColumnLines(int16_t* plane, ptrdiff_t pitch, int32_t cw, int32_t ch,
                                bool forward) {
    // A column of one sample is its own transform.
    if (ch < 2) return;
    Kernels().Columns(plane, pitch, cw, ch, forward, ColumnBlock());
}
