#include "platform/Process.h"

#include "platform/CodePage.h"
#include "platform/InOutError.h"

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

QString FromPathBytes(const std::string& bytes) {
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

// A zombie still answers kill(pid, 0), though it has ended.
bool IsZombie(int64_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

bool WaitUntilGone(int64_t pid, int ms) {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + milliseconds(ms);
    while (ProcessRunning(pid)) {
        if (steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(milliseconds(5));
    }
    return true;
}

// Reasons in the interface language, from the table of the input/output errors.
std::string Reason(int code, Refusal refusal = Refusal::None) {
    return QStringToAnsi(InOutReason(code, refusal));
}

std::string SystemError(const char* call, const std::string& path) {
    return std::string(call) + " " + path + ": " + Reason(errno);
}

// Creates the missing directories of `path` (mode 0700). Empty on success, else why not.
std::string MakeDirectories(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return SystemError("mkdir", part);
        if (slash == std::string::npos)
            return {};
    }
}

// The user's own directory in the machine's shared /tmp.
std::string UserTmpDir() {
    return "/tmp/quorrin-" + std::to_string(::geteuid());
}

// Ours alone: a real directory (not a link) of this user, with no access for anyone else.
std::string CheckPrivate(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return SystemError("lstat", path);
    if (S_ISLNK(st.st_mode))
        return Reason(ELOOP);
    if (!S_ISDIR(st.st_mode))
        return Reason(ENOTDIR);
    if (st.st_uid != ::geteuid())
        return Reason(EACCES, Refusal::OtherUsersFile);
    if ((st.st_mode & 07777) != 0700 && ::chmod(path.c_str(), 0700) != 0)
        return SystemError("chmod", path);
    return {};
}

} // namespace

std::optional<int64_t> StartProcess(const std::string& program,
                                    const std::vector<std::string>& arguments,
                                    const std::string& workingDir) {
    QStringList args;
    for (const std::string& argument : arguments)
        args << FromPathBytes(argument);
    qint64 pid = 0;
    if (!QProcess::startDetached(FromPathBytes(program), args, FromPathBytes(workingDir), &pid))
        return std::nullopt;
    return pid;
}

bool ProcessRunning(int64_t pid) {
    // 0 and negative numbers name process groups, not a process.
    if (pid <= 0)
        return false;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)
        return false;
    return !IsZombie(pid);
}

void EndProcess(int64_t pid, int graceMs) {
    // kill() with 0 or -1 would reach this process's group or every process of the user.
    if (pid <= 0 || !ProcessRunning(pid))
        return;
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    if (WaitUntilGone(pid, graceMs))
        return;
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    WaitUntilGone(pid, 1000);
}

std::optional<uint64_t> ProcessStartTime(int64_t pid) {
    if (!ProcessRunning(pid))
        return std::nullopt;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return std::nullopt;
    // The name in parentheses may hold blanks; the fields after it are numbers. The start time
    // is the 22nd field, the 20th after the name (the 2nd).
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    for (int i = 0; i < 19; ++i) {
        if (!(fields >> field))
            return std::nullopt;
    }
    uint64_t start = 0;
    if (!(fields >> start))
        return std::nullopt;
    return start;
}

std::string RuntimeDirPath() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    return xdg && *xdg ? std::string(xdg) + "/quorrin" : UserTmpDir();
}

std::string RuntimeDirProblem() {
    const std::string dir = RuntimeDirPath();
    std::string problem = MakeDirectories(dir);
    if (problem.empty())
        problem = CheckPrivate(dir);
    return problem;
}

std::string RuntimeDir() {
    return RuntimeDirProblem().empty() ? RuntimeDirPath() : std::string();
}

std::string InstanceLockDirPath() {
    const char* dir = std::getenv("QUORRIN_LOCK_DIR");
    return dir && *dir ? std::string(dir) : UserTmpDir();
}

SingleInstanceLock::SingleInstanceLock(const std::string& name) {
    problem_ = RuntimeDirProblem();
    if (!problem_.empty()) {
        path_ = RuntimeDirPath();
        return;
    }
    const std::string lockDir = InstanceLockDirPath();
    problem_ = MakeDirectories(lockDir);
    if (problem_.empty())
        problem_ = CheckPrivate(lockDir);
    if (!problem_.empty()) {
        path_ = lockDir;
        return;
    }
    path_ = lockDir + "/" + name + ".lock";
    // Close-on-exec: a program started from here must not keep holding the lock.
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        problem_ = SystemError("open", path_);
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            heldElsewhere_ = true;
        else
            problem_ = SystemError("flock", path_);
        ::close(fd);
        return;
    }
    fd_ = fd;
}

SingleInstanceLock::~SingleInstanceLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace platform
