// cMemoryGate and the memory available.
#include "rd/MemoryGate.h"

#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

int64_t AvailableMemory() {
    std::ifstream meminfo("/proc/meminfo");
    for (std::string line; std::getline(meminfo, line);) {
        std::istringstream fields(line);
        std::string name, unit;
        int64_t amount = 0;
        // Only a "MemAvailable:" line given in kB counts, turned into bytes; any other line is
        // skipped.
        if (fields >> name >> amount >> unit && name == "MemAvailable:" && unit == "kB")
            return amount * 1024;
    }
    // Without that line, fall back to all the physical memory, and return 0 when sysconf reports
    // either number as unknown.
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? int64_t(pages) * pageSize : 0;
}

bool cMemoryGate::TryEnter(int64_t bytes) {
    const std::lock_guard<std::mutex> lock(Mutex);
    if (!Fits(bytes)) return false;
    Held += bytes;
    ++Inside;
    return true;
}

void cMemoryGate::Enter(int64_t bytes) {
    std::unique_lock<std::mutex> lock(Mutex);
    // Each Leave wakes this wait to check Fits again, and a piece larger than the whole budget
    // still enters once nothing else is inside.
    Left.wait(lock, [&] { return Fits(bytes); });
    Held += bytes;
    ++Inside;
}

void cMemoryGate::Leave(int64_t bytes) {
    {
        const std::lock_guard<std::mutex> lock(Mutex);
        Held -= bytes;
        --Inside;
    }
    // Every waiter is woken because the freed bytes may fit several of them.
    Left.notify_all();
}
