// The levels of kernels this processor runs, the choice among a module's tables, and whether
// PDEP and PEXT are fast.
#include "image/Cpu.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using cpu::Level;

TEST(CpuTest, LevelsRunFromTheBaselineUpToTheBest) {
    EXPECT_TRUE(cpu::Runs(Level::Baseline));
    const auto best = static_cast<int32_t>(cpu::Best());
    for (int32_t l = 0; l < cpu::kLevelCount; ++l)
        EXPECT_EQ(cpu::Runs(Level(l)), l <= best) << cpu::LevelName(Level(l));
}

// A table stands for each level; the one asked for, or the nearest below it that this build
// holds and this processor runs.
TEST(CpuTest, TablesFallBackToTheHighestLevelThatRuns) {
    const int32_t tables[cpu::kLevelCount] = {0, 1, 2};
    const cpu::KernelTables<int32_t> all{{&tables[0], &tables[1], &tables[2]}};
    const cpu::KernelTables<int32_t> baselineOnly{{&tables[0], nullptr, nullptr}};
    const auto best = static_cast<int32_t>(cpu::Best());
    for (int32_t l = 0; l < cpu::kLevelCount; ++l) {
        EXPECT_EQ(all.For(Level(l)), l < best ? l : best) << cpu::LevelName(Level(l));
        EXPECT_EQ(baselineOnly.For(Level(l)), 0) << cpu::LevelName(Level(l));
    }
}

struct Bmi2Case {
    const char* name;
    cpu::Processor processor;
    bool fast;
};

class FastBmi2Test : public testing::TestWithParam<Bmi2Case> {};

TEST_P(FastBmi2Test, FollowsTheVendorAndFamily) {
    EXPECT_EQ(cpu::FastBmi2(GetParam().processor), GetParam().fast);
}

INSTANTIATE_TEST_SUITE_P(
    Processors, FastBmi2Test,
    testing::Values(Bmi2Case{"OtherWithBmi2", {cpu::Vendor::Other, 6, true}, true},
                    Bmi2Case{"OtherWithoutBmi2", {cpu::Vendor::Other, 6, false}, false},
                    Bmi2Case{"AmdFamily15h", {cpu::Vendor::Amd, 0x15, true}, false},
                    Bmi2Case{"AmdZen2", {cpu::Vendor::Amd, 0x17, true}, false},
                    Bmi2Case{"AmdZen3", {cpu::Vendor::Amd, 0x19, true}, true},
                    Bmi2Case{"AmdFamily1Ah", {cpu::Vendor::Amd, 0x1a, true}, true},
                    Bmi2Case{"AmdZen3WithoutBmi2", {cpu::Vendor::Amd, 0x19, false}, false},
                    Bmi2Case{"HygonZen1", {cpu::Vendor::Hygon, 0x18, true}, false}),
    [](const testing::TestParamInfo<Bmi2Case>& c) { return std::string(c.param.name); });

#if defined(__x86_64__) && defined(__GNUC__)
// CPUID read directly agrees with the compiler's own record of the processor.
TEST(CpuTest, ThisProcessorHasBmi2AsTheCompilerSees) {
    __builtin_cpu_init();
    const cpu::Processor processor = cpu::ThisProcessor();
    EXPECT_EQ(processor.bmi2, __builtin_cpu_supports("bmi2") != 0);
    EXPECT_EQ(processor.vendor == cpu::Vendor::Amd, __builtin_cpu_is("amd") != 0);
    EXPECT_EQ(cpu::FastBmi2(), cpu::FastBmi2(processor));
}
#endif

} // namespace
