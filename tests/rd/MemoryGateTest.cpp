// The gate that keeps work within the memory there is, and the memory there is.
#include "rd/MemoryGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(MemoryGateTest, LetsInWhatFitsBesideTheWorkInside) {
    cMemoryGate gate(100);
    EXPECT_TRUE(gate.TryEnter(60));
    EXPECT_FALSE(gate.TryEnter(50));
    EXPECT_TRUE(gate.TryEnter(40));
    EXPECT_FALSE(gate.TryEnter(1));
    gate.Leave(60);
    EXPECT_TRUE(gate.TryEnter(50));
    EXPECT_FALSE(gate.TryEnter(11));
}

// Work too large for the memory still runs, alone; without a figure for the memory, work runs
// one piece at a time.
TEST(MemoryGateTest, LetsInAnyWorkWhenNothingIsInside) {
    for (const int64_t budget : {int64_t(100), int64_t(0)}) {
        SCOPED_TRACE(budget);
        cMemoryGate gate(budget);
        EXPECT_TRUE(gate.TryEnter(500));
        EXPECT_FALSE(gate.TryEnter(1));
        gate.Leave(500);
        EXPECT_TRUE(gate.TryEnter(1));
    }
}

TEST(MemoryGateTest, EnterWaitsForTheWorkThatLeaves) {
    cMemoryGate gate(100);
    gate.Enter(80);
    std::atomic<bool> entered{false};
    std::thread waiting([&] {
        gate.Enter(50);
        entered = true;
    });
    // It cannot be in while the first work holds 80 of the 100.
    EXPECT_FALSE(entered);
    gate.Leave(80);
    waiting.join();
    EXPECT_TRUE(entered);
    EXPECT_FALSE(gate.TryEnter(51));
    EXPECT_TRUE(gate.TryEnter(50));
}

TEST(MemoryGateTest, AnEntryHoldsItsBytesWhileItLives) {
    cMemoryGate gate(100);
    {
        const cGateEntry entry(gate, 80);
        EXPECT_FALSE(gate.TryEnter(50));
    }
    EXPECT_TRUE(gate.TryEnter(50));
}

TEST(MemoryGateTest, TheMachineHasMemoryAvailable) {
    EXPECT_GT(AvailableMemory(), 0);
}

} // namespace
