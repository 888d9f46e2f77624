// The colour rules on rows (ForwardRow and InverseRow of ColourConversion.h), compiled once per
// instruction-set level from ColourKernels.cpp (see image/Cpu.h).
#pragma once

#include "image/Cpu.h"

#include <cstdint>

struct ColourKernels {
    void (*ForwardRow)(const int16_t* r, const int16_t* g, const int16_t* b, int32_t width,
                       int16_t* y, int16_t* u, int16_t* v);
    void (*InverseRow)(const int16_t* y, const int16_t* u, const int16_t* v, int32_t width,
                       int16_t* r, int16_t* g, int16_t* b);
};

namespace kernels::baseline {
extern const ColourKernels kColours;
}
namespace kernels::avx2 {
extern const ColourKernels kColours;
}
namespace kernels::avx512 {
extern const ColourKernels kColours;
}

// The kernels of the highest level at or below `level` that runs.
const ColourKernels& ColourKernelsFor(cpu::Level level);
