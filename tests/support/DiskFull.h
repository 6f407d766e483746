#pragma once

#include <csignal>
#include <sys/resource.h>

// A disk that fills up, for the time this object lives: no file of the process can grow beyond
// `bytes` (a write past it fails with EFBIG, as one on a full disk fails with ENOSPC).
class DiskFull {
public:
    explicit DiskFull(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~DiskFull() { setrlimit(RLIMIT_FSIZE, &saved_); }
    DiskFull(const DiskFull&) = delete;
    DiskFull& operator=(const DiskFull&) = delete;

private:
    rlimit saved_{};
};
