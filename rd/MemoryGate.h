// cMemoryGate: how much work runs at once, by the memory each piece takes against the memory
// there is; and how much memory there is.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

// The memory that can be taken without pushing other programs out, in bytes: MemAvailable of
// /proc/meminfo, else all the physical memory; 0 when neither is known.
int64_t AvailableMemory();

class cMemoryGate {
  public:
    explicit cMemoryGate(int64_t bytes) : Budget(bytes) {}
    cMemoryGate(const cMemoryGate&) = delete;
    cMemoryGate& operator=(const cMemoryGate&) = delete;

    // Let in work that takes `bytes` when they fit beside the work let in already, or when
    // nothing is in: true when it was let in.
    bool TryEnter(int64_t bytes);
    // Wait until TryEnter lets the work in.
    void Enter(int64_t bytes);
    // The work let in with `bytes` is done.
    void Leave(int64_t bytes);

  private:
    std::mutex Mutex;
    std::condition_variable Left;
    const int64_t Budget;
    int64_t Held = 0;
    int64_t Inside = 0;

    bool Fits(int64_t bytes) const { return Inside == 0 || Held + bytes <= Budget; }
};

// Work let in through a gate (waiting until it is) for as long as this lives.
class cGateEntry {
  public:
    cGateEntry(cMemoryGate& gate, int64_t bytes) : Gate(gate), Bytes(bytes) { Gate.Enter(Bytes); }
    ~cGateEntry() { Gate.Leave(Bytes); }
    cGateEntry(const cGateEntry&) = delete;
    cGateEntry& operator=(const cGateEntry&) = delete;

  private:
    cMemoryGate& Gate;
    const int64_t Bytes;
};
