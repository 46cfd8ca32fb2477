// SPDX-License-Identifier: GPL-3.0-or-later
// A full disk for tests: while this object lives, no file of the process may grow beyond
// `bytes`, and a write past that fails (SIGXFSZ is ignored) as it would on a full disk. Windows
// has no such limit for a process: there the object is never active.
#pragma once

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

#include <cstdint>

#ifdef _WIN32
class FileSizeLimit
{
public:
    explicit FileSizeLimit(std::uint64_t) {}
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool active() const { return false; }
};
#else
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        struct sigaction ignore
        {
        };
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &oldAction_);
        getrlimit(RLIMIT_FSIZE, &oldLimit_);
        rlimit limit = oldLimit_;
        limit.rlim_cur = bytes;
        active_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &oldLimit_);
        sigaction(SIGXFSZ, &oldAction_, nullptr);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // The limit is in force.
    bool active() const { return active_; }

private:
    struct sigaction oldAction_
    {
    };
    rlimit oldLimit_{};
    bool active_ = false;
};
#endif

// Where a test needs the limit: skipped, and saying why, on a system without one.
#define QEV_REQUIRE_FILE_SIZE_LIMIT(limit) \
    if (!(limit).active()) GTEST_SKIP() << "this system has no file size limit for a process"
