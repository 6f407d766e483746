#include "conversion/KeepingReplacement.h"

#include "platform/DiskSync.h"
#include "platform/InOutError.h"
#include "platform/KeptFile.h"
#include "platform/Paths.h"
#include "platform/ScratchFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace paths = platform::paths;

namespace {

// Someone else creating files at the target while the new version moves in: tried this often.
constexpr int kPlacingRounds = 100;

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads up to `size` bytes; fewer only at the end of the file. -1 on a failure.
ssize_t ReadFull(int fd, char* to, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, to + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

} // namespace

bool SameContents(const std::string& fresh, const std::string& existing) {
    // Not blocking on a FIFO, not following a link.
    const Descriptor a(::open(existing.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    const Descriptor b(::open(fresh.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat sa {};
    struct stat sb {};
    if (a.get() < 0 || b.get() < 0 || fstat(a.get(), &sa) != 0 || fstat(b.get(), &sb) != 0 ||
        !S_ISREG(sa.st_mode) || sa.st_size != sb.st_size)
        return false;
    constexpr size_t kChunk = 1 << 16;
    std::vector<char> bufferA(kChunk);
    std::vector<char> bufferB(kChunk);
    for (;;) {
        const ssize_t na = ReadFull(a.get(), bufferA.data(), kChunk);
        const ssize_t nb = ReadFull(b.get(), bufferB.data(), kChunk);
        if (na < 0 || na != nb ||
            !std::equal(bufferA.begin(), bufferA.begin() + na, bufferB.begin()))
            return false;
        if (na == 0)
            return true;
    }
}

KeepingReplacement::KeepingReplacement(std::string target) : target_(std::move(target)) {
    struct stat st {};
    const bool replacesFile =
        ::stat(paths::FromAnsi(target_).c_str(), &st) == 0 && S_ISREG(st.st_mode);
    const mode_t mode = replacesFile ? st.st_mode & 07777 : 0666;
    const int code = platform::CreateScratchBeside(
        target_,
        [replacesFile, mode](const std::string& name) {
            const int fd = ::open(paths::FromAnsi(name).c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0)
                return errno;
            // A new file gets the usual permissions; one that replaces a file gets that file's.
            const int result = replacesFile && fchmod(fd, mode) != 0 ? errno : 0;
            ::close(fd);
            return result;
        },
        fresh_);
    if (code != 0) {
        fresh_.clear();
        throw platform::InOutError(code, target_);
    }
}

KeepingReplacement::~KeepingReplacement() {
    if (!fresh_.empty())
        ::unlink(paths::FromAnsi(fresh_).c_str());
}

void KeepingReplacement::PutInPlace(const std::function<void(const std::string& kept)>& onKept,
                                    const QDateTime& when) {
    const std::string target = paths::FromAnsi(target_);
    const std::string fresh = paths::FromAnsi(fresh_);
    for (int round = 0;; ++round) {
        if (round == kPlacingRounds)
            throw platform::InOutError(EEXIST, target_);
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0) {
            if (errno != ENOENT)
                throw platform::InOutError(errno, target_);
            const int code = platform::RenameWithoutReplacing(fresh, target);
            if (code == EEXIST)
                continue;
            if (code != 0)
                throw platform::InOutError(code, target_);
            break;
        }
        if (S_ISDIR(st.st_mode))
            throw platform::InOutError(EISDIR, target_);
        if (S_ISREG(st.st_mode) && SameContents(fresh, target)) {
            if (std::rename(fresh.c_str(), target.c_str()) != 0)
                throw platform::InOutError(errno, target_);
            break;
        }
        onKept(platform::KeepBeside(target_, when));
    }
    fresh_.clear();
    // Whatever the new version stands for may be deleted once this returns.
    if (const int code = platform::SyncDirectoryOf(target); code != 0)
        throw platform::InOutError(code, target_);
}
