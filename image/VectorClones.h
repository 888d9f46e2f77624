// VECTOR_CLONES: a loop kernel compiled twice, for the x86-64 baseline and for AVX2, the
// version chosen once when the program starts (by the loader, from what the processor has).
// Both versions compute the same values; only the width of the vector registers differs.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && defined(__linux__)
#define VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VECTOR_CLONES
#endif
