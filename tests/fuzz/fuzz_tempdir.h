// A folder of the fuzz run below the system's temporary folder, removed
// when the process ends.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

inline std::filesystem::path FuzzTempDir(const std::string& name)
{
    static std::string s_dir;
    const auto dir = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    s_dir = dir.string();
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(s_dir, ec);
    });
    return dir;
}
