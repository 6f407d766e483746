#include "platform/Process.h"

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <signal.h>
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

bool MakeDirectories(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

// Ours alone: a real directory (not a link) of this user, with no access for anyone else.
bool UsableRuntimeDir(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & 07777) != 0700 && ::chmod(path.c_str(), 0700) != 0)
        return false;
    return true;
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

std::string RuntimeDir() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    const std::string dir =
        xdg && *xdg ? std::string(xdg) + "/quorrin" : "/tmp/quorrin-" + std::to_string(::geteuid());
    if (MakeDirectories(dir) && UsableRuntimeDir(dir))
        return dir;

    // The place is taken by someone else (or is no directory): rather a private directory of
    // this process than one that another user controls. Kept for the rest of the run.
    static std::mutex guard;
    static std::map<std::string, std::string> fallbacks;
    const std::lock_guard<std::mutex> lock(guard);
    auto found = fallbacks.find(dir);
    if (found != fallbacks.end())
        return found->second;
    std::string pattern = "/tmp/quorrin-" + std::to_string(::geteuid()) + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return dir;
    fallbacks.emplace(dir, pattern);
    return pattern;
}

SingleInstanceLock::SingleInstanceLock(const std::string& name) {
    const std::string path = RuntimeDir() + "/" + name + ".lock";
    // Close-on-exec: a program started from here must not keep holding the lock.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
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
