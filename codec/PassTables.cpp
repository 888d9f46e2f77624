// The choice among the pass kernels' tables.
#include "codec/PassKernels.h"

#include "image/Cpu.h"

namespace {

constexpr cpu::KernelTables<PassKernels> kWalking = CPU_KERNEL_TABLES(kPasses);
constexpr cpu::KernelTables<PassKernels> kPdep = CPU_KERNEL_TABLES(kPassesPdep);

} // namespace

const std::vector<const PassKernels*>& RunnablePassKernels() {
    static const std::vector<const PassKernels*> runnable = [] {
        std::vector<const PassKernels*> tables;
        for (int32_t l = 0; l < cpu::kLevelCount; ++l) {
            const auto level = static_cast<cpu::Level>(l);
            // A level adds nothing when it was built without a table or the processor cannot run
            // it. Above the baseline, the PDEP table follows the walking one wherever BMI2 is
            // present, so the list stays ordered slowest first.
            if (!kWalking.byLevel[l] || !cpu::Runs(level)) continue;
            tables.push_back(kWalking.byLevel[l]);
            if (level != cpu::Level::Baseline && cpu::ThisProcessor().bmi2)
                tables.push_back(kPdep.byLevel[l]);
        }
        return tables;
    }();
    return runnable;
}

const PassKernels& ChosenPassKernels() {
    // Fixed on the first call: FastBmi2 picks the family (PDEP or walking), and For(cpu::Best())
    // picks that family's table for the highest level.
    static const PassKernels& chosen = (cpu::FastBmi2() ? kPdep : kWalking).For(cpu::Best());
    return chosen;
}
