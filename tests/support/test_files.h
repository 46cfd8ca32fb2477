// SPDX-License-Identifier: GPL-3.0-or-later
// Files for tests: a folder of the test's own that disappears with it, and a file's bytes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

// The bytes of the file at `path` (empty when it cannot be read).
inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Makes `path` a file of `bytes`.
inline void writeFile(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The memory file system (/dev/shm) where it may be written, else the system's temporary
// folder: for a program that writes many small files and measures nothing of a disk (a fuzz
// target).
inline std::filesystem::path memoryFolder()
{
    // /dev/shm is a folder everybody may write (mode 1777) where it exists.
    std::error_code error;
    const auto status = std::filesystem::status("/dev/shm", error);
    const bool writable = std::filesystem::is_directory(status) &&
                          (status.permissions() & std::filesystem::perms::others_write) !=
                              std::filesystem::perms::none;
    return writable ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
}

// A fresh folder, removed with everything in it at the end: under the system's temporary
// folder, or under `parent` (a benchmark that measures a particular disk).
class TempDir
{
public:
    explicit TempDir(const std::filesystem::path& parent = std::filesystem::temp_directory_path())
    {
        // A name nobody has: create_directory fails on one that exists.
        std::random_device random;
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const auto candidate = parent / ("qev-test-" + std::to_string(random()));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error)) {
                std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::replace, error);
                path_ = candidate;
            }
        }
    }
    ~TempDir()
    {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Empty when the folder could not be made.
    const std::filesystem::path& path() const { return path_; }
    // Number of entries in the folder (a temporary file left behind shows here).
    std::size_t entries() const
    {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(path_),
                                                      std::filesystem::directory_iterator()));
    }

private:
    std::filesystem::path path_;
};
