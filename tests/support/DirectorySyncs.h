#pragma once

// Records every fsync of a directory in the test program, with the names the directory held at
// that moment: what a crash right after it could no longer take back. Include it in one source
// file of a test program only: it puts its own fsync in front of the C library's.

#include <algorithm>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace directorysyncs {

struct Sync {
    std::string dir;
    std::vector<std::string> names; // sorted
};

inline std::vector<Sync>& Recorded() {
    static std::vector<Sync> syncs;
    return syncs;
}

} // namespace directorysyncs

extern "C" int fsync(int fd) {
    using Fsync = int (*)(int);
    static const Fsync real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        std::error_code error;
        const std::filesystem::path dir =
            std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
        directorysyncs::Sync sync{dir.string(), {}};
        for (const auto& entry : std::filesystem::directory_iterator(dir, error))
            sync.names.push_back(entry.path().filename().string());
        std::sort(sync.names.begin(), sync.names.end());
        directorysyncs::Recorded().push_back(sync);
    }
    return real(fd);
}
