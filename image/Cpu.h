// The processor's instruction sets as the loop kernels see them, found once, and the choice
// among the tables of kernels compiled for each of them.
//
// A module's loop kernels are compiled once per level and picked when first used:
// - its header (image/ShiftKernels.h is the smallest) declares a struct of function pointers,
//   Foo, and the table of each level, `extern const Foo kFoo;` in kernels::baseline,
//   kernels::avx2 and kernels::avx512, and `const Foo& FooFor(cpu::Level)`;
// - the bodies go in a file named *Kernels.cpp in image/, wavelet/ or codec/, which the build
//   compiles once per level with that level's flags and KERNEL_LEVEL defined as the level's
//   name: the file defines everything in `namespace kernels::KERNEL_LEVEL`, and the table there;
// - a plain file of the module defines FooFor from a KernelTables made with
//   CPU_KERNEL_TABLES(kFoo), and calls the kernels through FooFor(cpu::Best()), kept in a
//   function-local static.
// Every level computes the same values; only the instructions and the width of the vector
// registers differ. The tests run every level this processor runs against the baseline.
//
// A *Kernels.cpp defines nothing but the table with external linkage: the bodies sit in an
// anonymous namespace, and nothing from the standard library or the project's headers that
// emits code is used (std::min, std::clamp, std::copy_n, constexpr helpers of the headers...).
// Such an inline function or template, instantiated in the file compiled for AVX2, is a weak
// symbol the linker may keep for every caller in the program, the baseline's among them, which
// would then run AVX2 instructions on a processor without them. The test kernel_symbols checks
// the compiled objects for it.
#pragma once

#include <cstdint>

namespace cpu {

// The instruction sets the kernels are compiled for, each a superset of the one before: the
// x86-64 baseline (the only level off x86-64), AVX2 (with BMI1, BMI2 and POPCNT), and AVX-512
// with its byte and word instructions and its 128- and 256-bit forms (F, BW and VL).
enum class Level : int32_t { Baseline, Avx2, Avx512 };
constexpr int32_t kLevelCount = 3;

// "baseline", "avx2" or "avx512": for the names of tests and benchmarks.
const char* LevelName(Level level);
// Whether this build holds the kernels of the level and this processor, with its operating
// system, runs them. Always true for the baseline.
bool Runs(Level level);
// The highest level that runs: the one whose kernels the program uses.
Level Best();

// What decides whether PDEP and PEXT are fast.
enum class Vendor : uint8_t { Other, Amd, Hygon };
struct Processor {
    Vendor vendor = Vendor::Other;
    uint32_t family = 0; // the base family plus the extended family, as CPUID gives them
    bool bmi2 = false;
};
// This processor as CPUID describes it; a Processor{} off x86-64.
Processor ThisProcessor();
// Whether the processor has BMI2 and runs its PDEP and PEXT in a few cycles. AMD's designs
// before family 0x19 (Zen 1 and 2, and Hygon's Zen 1 of family 0x18) run them in microcode,
// up to hundreds of cycles depending on the mask: there a loop of shifts and masks wins.
bool FastBmi2(const Processor& processor);
// FastBmi2 of this processor, found once.
bool FastBmi2();

// A module's tables of kernels, one per level; null for the levels this build lacks.
// CPU_KERNEL_TABLES(name) lists them.
template <class Table> struct KernelTables {
    const Table* byLevel[kLevelCount];

    // The table of the highest level at or below `level` that runs.
    const Table& For(Level level) const {
        for (auto l = static_cast<int32_t>(level); l > 0; --l)
            if (byLevel[l] && Runs(Level(l))) return *byLevel[l];
        return *byLevel[0];
    }
};

} // namespace cpu

// The tables kernels::<level>::name of every level, for a KernelTables: those of the levels
// this build lacks are null. Only the core's own sources see WAVELET_X86_LEVELS.
#if defined(WAVELET_X86_LEVELS)
#define CPU_KERNEL_TABLES(name)                                                                    \
    {                                                                                              \
        { &kernels::baseline::name, &kernels::avx2::name, &kernels::avx512::name }                 \
    }
#else
#define CPU_KERNEL_TABLES(name)                                                                    \
    {                                                                                              \
        { &kernels::baseline::name, nullptr, nullptr }                                             \
    }
#endif
