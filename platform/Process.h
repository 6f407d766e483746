#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Starts `program` with an argument vector (never through a shell), detached, in `workingDir`
// (the current directory when empty), with this process's environment. Returns its process id,
// or nothing when it could not be started. Everything is passed as it is: paths among the
// arguments must already be the file system's names (paths::FromAnsi).
std::optional<int64_t> StartProcess(const std::string& program,
                                    const std::vector<std::string>& arguments,
                                    const std::string& workingDir = {});
bool ProcessRunning(int64_t pid);
// Asks the process to end (SIGTERM), and after `graceMs` ends it (SIGKILL).
void EndProcess(int64_t pid, int graceMs = 1000);

// The start time of a running process (clock ticks since boot), by which a process number that
// was given to another process since is told apart; nothing when no such process runs.
std::optional<uint64_t> ProcessStartTime(int64_t pid);

// The per-user runtime directory: $XDG_RUNTIME_DIR/quorrin, or /tmp/quorrin-<uid> when the
// variable is unset. It holds the peer sockets, so a program and the peers it starts (which
// inherit its environment) must use this one place: there is no other to fall back on.
std::string RuntimeDirPath();
// Creates the directory (mode 0700, with missing parents) and checks it: a real directory, not a
// link, owned by this user, with no access for others. Empty when it can be used, else why not.
std::string RuntimeDirProblem();
// The directory when it can be used, else empty.
std::string RuntimeDir();

// Where the single-instance locks are: /tmp/quorrin-<uid>, one place for every process of the
// user on this machine whatever its environment says (a login session and a service of one user
// differ in XDG_RUNTIME_DIR). QUORRIN_LOCK_DIR, when set, names the directory instead: tests set
// it to run programs side by side, each case with locks of its own.
std::string InstanceLockDirPath();

// The named mutex of the platform: one holder per name and user at a time. The lock is released
// when the object is destroyed or the process ends. The runtime directory must be usable too:
// an instance that its peers could not find is not started.
class SingleInstanceLock {
public:
    explicit SingleInstanceLock(const std::string& name);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;
    bool Acquired() const { return fd_ >= 0; }
    // Another process holds it ("already existed").
    bool HeldElsewhere() const { return heldElsewhere_; }
    // Neither: the lock file, its directory or the runtime directory cannot be used. Path()
    // names the one that cannot, Problem() says why.
    bool Failed() const { return !Acquired() && !heldElsewhere_; }
    const std::string& Path() const { return path_; }
    const std::string& Problem() const { return problem_; }

private:
    int fd_ = -1;
    bool heldElsewhere_ = false;
    std::string path_;
    std::string problem_;
};

} // namespace platform
