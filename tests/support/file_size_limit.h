// A full disk for tests: while this object lives, no file of the process may grow beyond
// `bytes`, and a write past that fails (SIGXFSZ is ignored) as it would on a full disk.
#pragma once

#include <signal.h>
#include <sys/resource.h>

class File_size_limit
{
public:
    explicit File_size_limit(rlim_t bytes)
    {
        struct sigaction ignore
        {
        };
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &old_action_);
        getrlimit(RLIMIT_FSIZE, &old_limit_);
        rlimit limit = old_limit_;
        limit.rlim_cur = bytes;
        active_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~File_size_limit()
    {
        setrlimit(RLIMIT_FSIZE, &old_limit_);
        sigaction(SIGXFSZ, &old_action_, nullptr);
    }
    File_size_limit(const File_size_limit&) = delete;
    File_size_limit& operator=(const File_size_limit&) = delete;

    // The limit is in force.
    bool active() const { return active_; }

private:
    struct sigaction old_action_
    {
    };
    rlimit old_limit_{};
    bool active_ = false;
};
