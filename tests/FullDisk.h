// A full disk for tests: while a FullDisk lives, no file this process writes may grow beyond
// the given size, and writes past it fail with EFBIG, as writes to a full disk fail.
#pragma once

#include <csignal>
#include <sys/resource.h>

class FullDisk {
  public:
    explicit FullDisk(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &Saved);
        // Without this the process would be killed by the signal instead of seeing the error.
        SavedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = Saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FullDisk() {
        setrlimit(RLIMIT_FSIZE, &Saved);
        std::signal(SIGXFSZ, SavedHandler);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

  private:
    rlimit Saved{};
    void (*SavedHandler)(int) = nullptr;
};
