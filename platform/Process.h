#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Starts `program` with an argument vector (never through a shell), detached, in `workingDir`
// (the current directory when empty), with this process's environment. Returns its process id,
// or nothing when it could not be started.
std::optional<int64_t> StartProcess(const std::string& program,
                                    const std::vector<std::string>& arguments,
                                    const std::string& workingDir = {});
bool ProcessRunning(int64_t pid);
// Asks the process to end (SIGTERM), and after `graceMs` ends it (SIGKILL).
void EndProcess(int64_t pid, int graceMs = 1000);

// Per-user runtime directory: $XDG_RUNTIME_DIR/quorrin, or /tmp/quorrin-<uid> when the variable
// is unset; created with mode 0700. Holds the single-instance lock and the peer sockets.
std::string RuntimeDir();

// The named mutex of the platform: one holder per name and user at a time. The lock is released
// when the object is destroyed or the process ends.
class SingleInstanceLock {
public:
    explicit SingleInstanceLock(const std::string& name);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;
    // False when another process holds it ("already existed").
    bool Acquired() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace platform
