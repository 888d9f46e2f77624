// The plane kernels of cImage's shifts, compiled once per instruction-set level from
// ShiftKernels.cpp (see image/Cpu.h).
#pragma once

#include "image/Cpu.h"

#include <cstdint>

struct ShiftKernels {
    // Each of `count` samples shifted right by `shift` (0..16), the magnitude rounded down and
    // the sign restored: toward zero.
    void (*TowardZero)(int16_t* s, int64_t count, int shift);
    // Each sample shifted right arithmetically: toward minus infinity.
    void (*TowardMinusInfinity)(int16_t* s, int64_t count, int shift);
    // Each sample shifted left, wrapped to 16 bits.
    void (*Left)(int16_t* s, int64_t count, int shift);
};

namespace kernels::baseline {
extern const ShiftKernels kShifts;
}
namespace kernels::avx2 {
extern const ShiftKernels kShifts;
}
namespace kernels::avx512 {
extern const ShiftKernels kShifts;
}

// The kernels of the highest level at or below `level` that runs.
const ShiftKernels& ShiftKernelsFor(cpu::Level level);
