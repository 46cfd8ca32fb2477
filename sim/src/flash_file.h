// SPDX-License-Identifier: LGPL-2.1-or-later
// The virtual thermometer's flash file on the host's file system: opened, read and written in
// place, and locked while a host holds the thermometer, so that one process at a time works on
// it as on a real thermometer. One small function per job; flash_file_posix.cpp (flock) and
// flash_file_windows.cpp (LockFileEx) implement them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sim::flash {

// An open flash file; invalidFile when none.
using File = std::intptr_t;
inline constexpr File invalidFile = -1;

// Opens the file (UTF-8 name) for reading, or for reading and writing (made when missing).
File open(const std::string& path, bool writable);
void close(File file);
// The whole file; nullopt when it cannot be read.
std::optional<std::string> readWhole(File file);
// Replaces the file's content in place (never renamed over: the lock stays on the file).
bool writeWhole(File file, std::string_view text);

enum class Lock { Shared, Exclusive };
// Takes the file's lock without waiting; false only while another open file holds it (a file
// system that cannot lock counts as taken). Held until the file is closed.
bool tryLock(File file, Lock kind);

}  // namespace sim::flash
