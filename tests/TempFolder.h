// A folder of a test's own for the files it writes: a new name in the system's temporary
// folder, so that runs at the same time, earlier runs and other users' runs never meet its
// files, and removed with everything in it when the object goes.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

class TempFolder {
  public:
    TempFolder() {
        std::string name = testing::TempDir() + "wavelet-XXXXXX";
        if (!mkdtemp(name.data()))
            throw std::system_error(errno, std::generic_category(), "mkdtemp " + name);
        Path = name;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::filesystem::path Path;
};
