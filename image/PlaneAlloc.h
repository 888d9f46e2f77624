// Allocation of sample planes that fails by returning null instead of throwing.
#pragma once

#include <cstdint>
#include <memory>
#include <new>

// Chroma width of a picture: the rounded-up half, computed without overflow.
inline int32_t HalfOf(int32_t width) {
    return static_cast<int32_t>((int64_t(width) + 1) >> 1);
}

// A block of `count` uninitialised samples, or null for a negative count, a count no
// address space holds, or a failed allocation.
template <typename T = int16_t> std::unique_ptr<T[]> NewSamples(int64_t count) {
    constexpr int64_t kMaxBytes = int64_t(1) << 46;
    if (count < 0 || count > kMaxBytes / int64_t(sizeof(T))) return nullptr;
    return std::unique_ptr<T[]>(new (std::nothrow) T[size_t(count)]);
}
