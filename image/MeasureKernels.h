// The squared error of the measure's rows (Measure.h), compiled once per instruction-set level
// from MeasureKernels.cpp (see image/Cpu.h).
#pragma once

#include "image/Cpu.h"

#include <cstdint>

struct MeasureKernels {
    // The sum of (a[i] - b[i])^2 over `count` samples of two rows.
    int64_t (*SquaredDifference)(const int16_t* a, const int16_t* b, int32_t count);
};

namespace kernels::baseline {
extern const MeasureKernels kMeasure;
}
namespace kernels::avx2 {
extern const MeasureKernels kMeasure;
}
namespace kernels::avx512 {
extern const MeasureKernels kMeasure;
}

// The kernels of the highest level at or below `level` that runs.
const MeasureKernels& MeasureKernelsFor(cpu::Level level);
