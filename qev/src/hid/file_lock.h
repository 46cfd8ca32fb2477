// SPDX-License-Identifier: LGPL-2.1-or-later
// Exclusive use of a device between processes: the advisory flock(2) lock that Linux programs
// put on a device node they use (as serial-port and HID tools do), and who holds it. The flock
// functions exist on Linux only; fileLockHolder on both systems.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace hid {

// Takes an exclusive flock(2) lock on the open file fd without waiting. False only when
// another open file holds a lock on the same file; a file system that cannot lock counts as
// taken, so that a thermometer is never refused for want of locking.
bool tryLockExclusive(int fd);

// Who holds a flock(2) lock on a file, as /proc/locks lists it.
struct LockState
{
    bool held = false;
    pid_t holder = 0;  // the process id as this process's pid namespace sees it; 0: unseen
};

// The lock on the file (device, inode) now, without taking one; nullopt when /proc/locks
// cannot be read.
std::optional<LockState> flockState(dev_t device, ino_t inode);

// The same for an open file; nullopt too when fd cannot be examined.
std::optional<LockState> flockState(int fd);

// Who holds the lock of the file at `path` (UTF-8) now, without keeping one: nullopt when
// nobody does (or the file cannot be examined), else the holder's process id where the system
// tells it, 0 where it does not. Linux: flock(2), as above; Windows: a LockFileEx lock on the
// byte at sim::windowsLockOffset (file_lock_windows.cpp).
std::optional<int> fileLockHolder(const std::string& path);

}  // namespace hid
