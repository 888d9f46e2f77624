// The kernels of the codec's filter (cWavelet_Pelk), compiled once per instruction-set level
// from PelkKernels.cpp (see image/Cpu.h).
#pragma once

#include "image/Cpu.h"

#include <cstddef>
#include <cstdint>

struct PelkKernels {
    // The forward transform of the line of nL + nH samples at line[0], line[step], ...
    // (nL = nH or nH + 1) in place: the nL floor means first, then the nH lifted differences.
    // The bands are built in scratch: L holds nL samples with a free slot on each side, H nH.
    void (*ForwardLine)(int16_t* line, ptrdiff_t step, int32_t nL, int32_t nH, int16_t* L,
                        int16_t* H);
    // The inverse of ForwardLine.
    void (*InverseLine)(int16_t* line, ptrdiff_t step, int32_t nL, int32_t nH, int16_t* L,
                        int16_t* H);
    // Every column of the top-left cw x ch region (ch >= 2) of the plane, forward or inverse,
    // a block of cWavelet::kColumnBlock columns at a time through `block`, which holds that
    // many columns of ch samples.
    void (*Columns)(int16_t* plane, ptrdiff_t pitch, int32_t cw, int32_t ch, bool forward,
                    int16_t* block);
};

namespace kernels::baseline {
extern const PelkKernels kPelk;
}
namespace kernels::avx2 {
extern const PelkKernels kPelk;
}
namespace kernels::avx512 {
extern const PelkKernels kPelk;
}

// The kernels of the highest level at or below `level` that runs.
const PelkKernels& PelkKernelsFor(cpu::Level level);
