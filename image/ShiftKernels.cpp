// The plane kernels of the shifts, in loops the compiler vectorises. Compiled once per level as
// kernels::KERNEL_LEVEL; nothing but the table has external linkage (see image/Cpu.h).
#include "image/ShiftKernels.h"

#include <cstdint>

namespace kernels::KERNEL_LEVEL {
namespace {

void TowardZero(int16_t* s, int64_t count, int shift) {
    // The magnitude is shifted and the sign restored.
    for (int64_t i = 0; i < count; ++i) {
        const int32_t x = s[i];
        s[i] = static_cast<int16_t>(x < 0 ? -((-x) >> shift) : x >> shift);
    }
}

void TowardMinusInfinity(int16_t* s, int64_t count, int shift) {
    for (int64_t i = 0; i < count; ++i)
        s[i] = static_cast<int16_t>(s[i] >> shift);
}

void Left(int16_t* s, int64_t count, int shift) {
    for (int64_t i = 0; i < count; ++i)
        s[i] = static_cast<int16_t>(int32_t(s[i]) << shift);
}

} // namespace

const ShiftKernels kShifts{TowardZero, TowardMinusInfinity, Left};

} // namespace kernels::KERNEL_LEVEL
