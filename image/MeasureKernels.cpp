// The squared error of rows, in a loop the compiler vectorises. Compiled once per level as
// kernels::KERNEL_LEVEL; nothing but the table has external linkage (see image/Cpu.h).
#include "image/MeasureKernels.h"

#include <cstdint>

namespace kernels::KERNEL_LEVEL {
namespace {

// The difference of two 16-bit samples squares to below 2^32: squared in 32 bits, where the
// vectors are widest, and summed in 64. Whole numbers: the sum does not depend on the order.
int64_t SquaredDifference(const int16_t* a, const int16_t* b, int32_t count) {
    uint64_t sum = 0;
    for (int32_t i = 0; i < count; ++i) {
        const auto d = uint32_t(int32_t(a[i]) - b[i]);
        sum += d * d;
    }
    return int64_t(sum);
}

} // namespace

const MeasureKernels kMeasure{SquaredDifference};

} // namespace kernels::KERNEL_LEVEL
