// NewArray: the core's one way of allocating arrays, which fails by returning null instead of
// throwing, so that a failed allocation leaves its object empty.
#pragma once

#include <cstdint>
#include <memory>
#include <new>

enum class ArrayInit { Uninitialised, Zeroed };

// An array of `count` elements, or null for a negative count, a count no address space holds,
// or a failed allocation.
template <typename T>
std::unique_ptr<T[]> NewArray(int64_t count, ArrayInit init = ArrayInit::Uninitialised) {
    constexpr int64_t kMaxBytes = int64_t(1) << 46;
    if (count < 0 || count > kMaxBytes / int64_t(sizeof(T))) return nullptr;
    const auto n = static_cast<size_t>(count);
    return std::unique_ptr<T[]>(init == ArrayInit::Zeroed ? new (std::nothrow) T[n]()
                                                          : new (std::nothrow) T[n]);
}
