// Tests that run a module's kernels at each vector level this processor runs against the same
// kernels at the baseline: derive the fixture from KernelLevelTest and instantiate it with
// KERNEL_LEVEL_TESTS.
#pragma once

#include "image/Cpu.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace kerneltest {

// Skips the levels this build or this processor lacks.
class KernelLevelTest : public testing::TestWithParam<cpu::Level> {
  protected:
    void SetUp() override {
        if (!cpu::Runs(GetParam()))
            GTEST_SKIP() << cpu::LevelName(GetParam()) << " does not run here";
    }
};

struct LevelName {
    std::string operator()(const testing::TestParamInfo<cpu::Level>& info) const {
        return cpu::LevelName(info.param);
    }
};

// Random 16-bit samples, about half of them edges: the extremes, the values around 0, the ends
// of a byte.
inline std::vector<int16_t> EdgySamples(size_t n, std::mt19937& random) {
    static constexpr int16_t kEdges[] = {INT16_MIN, INT16_MIN + 1, -256,     -2, -1, 0, 1, 2,
                                         255,       INT16_MAX - 1, INT16_MAX};
    std::uniform_int_distribution<int32_t> sample(INT16_MIN, INT16_MAX);
    std::uniform_int_distribution<size_t> edge(0, 2 * std::size(kEdges));
    std::vector<int16_t> samples(n);
    for (auto& s : samples) {
        const size_t e = edge(random);
        s = e < std::size(kEdges) ? kEdges[e] : static_cast<int16_t>(sample(random));
    }
    return samples;
}

} // namespace kerneltest

#define KERNEL_LEVEL_TESTS(Fixture)                                                                \
    INSTANTIATE_TEST_SUITE_P(Levels, Fixture,                                                      \
                             testing::Values(cpu::Level::Avx2, cpu::Level::Avx512),                \
                             kerneltest::LevelName())
