// A folder of each test's own under the system's temporary folder, for the
// files the test writes: made empty as the test starts, and removed after it
// unless it failed, so that a failed test's files are there to look at.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace tests {

// PREFIX, the process and the running test's name, made empty. A
// parameterised test's name holds a '/', kept out of the folder's name so
// that the folder is one, not one inside another.
inline std::filesystem::path freshScratchFolder(const std::string& prefix) {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / (prefix + std::to_string(getpid()) + "_" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Removes the folder unless the running test failed.
inline void dropScratchFolder(const std::filesystem::path& dir) {
    if (!::testing::Test::HasFailure()) std::filesystem::remove_all(dir);
}

}  // namespace tests
