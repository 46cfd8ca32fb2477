// SPDX-License-Identifier: GPL-3.0-or-later
// Files the program and qevctl read: only regular files, and no more of one than makes sense
// for it. A FIFO would block the reader until some writer comes (before the window appears,
// for qev.ini), a device such as /dev/zero never ends (a script "file" of gigabytes, or
// bad_alloc), and a regular file far larger than its kind can be is no such file. Each is
// refused with a message naming the file, before anything is read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

namespace core {

// The most a file of each kind may hold. qev.ini holds a few dozen keys, a .clb file 25 rows
// and a few factors, a points file for the fit 25 lines: a megabyte is far beyond each. A
// script is at most what a thermometer's flash can hold (protocol::maxScriptSize).
inline constexpr std::uint64_t maxSettingsFileBytes = 1 << 20;
inline constexpr std::uint64_t maxClbFileBytes = 1 << 20;
inline constexpr std::uint64_t maxPointsFileBytes = 1 << 20;
inline constexpr std::uint64_t noSizeLimit = std::numeric_limits<std::uint64_t>::max();

// Why a file was not opened or read: `errorNumber` (ENOENT: it is missing; EISDIR: a folder;
// EINVAL: not a regular file; EFBIG: larger than allowed; else what the system said) and
// `what`, the sentence before the system's text ("Cannot open NAME (not a regular file)").
struct FileError
{
    int errorNumber = 0;
    std::string what;
    // `what`, ": " and the system's text of `errorNumber`.
    std::string message() const;
};

// Opens `path` for reading (a symbolic link is followed) when it is a regular file of at most
// `maxBytes` bytes: looked at before it is opened (so a FIFO or a device is never opened) and
// again on what was opened, without blocking. Returns the descriptor (close-on-exec, blocking
// reads) and its size; -1 with `error` set otherwise.
int openRegularFile(const std::filesystem::path& path, std::uint64_t maxBytes, std::uint64_t& size,
                    FileError& error);

// The bytes of `path`, opened as openRegularFile opens it; a file that grows past `maxBytes`
// while it is read is refused too (EFBIG). Nothing, with `error` set, when the file cannot be
// opened or read.
std::optional<std::string> readRegularFile(const std::filesystem::path& path,
                                           std::uint64_t maxBytes, FileError& error);

}  // namespace core
