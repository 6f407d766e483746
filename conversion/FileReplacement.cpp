#include "conversion/FileReplacement.h"

#include "platform/InOutError.h"
#include "platform/Paths.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace paths = platform::paths;

namespace {

constexpr size_t kBufferSize = 1 << 16;
// Large files are handed to the disk while they are written: the final sync then waits for
// little, and the dirty pages of one conversion stay few.
constexpr long long kSyncStep = 8LL << 20;

} // namespace

FileReplacement::FileReplacement(std::string target)
    : target_(std::move(target)), onDisk_(paths::FromAnsi(target_)) {
    static std::atomic<unsigned> counter{0};
    std::string dir = paths::DirectoryPart(onDisk_);
    if (dir.empty())
        dir = ".";
    struct stat st {};
    const bool replacesFile = stat(onDisk_.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        scratch_ =
            paths::Join(dir, "." + paths::FileNamePart(onDisk_) + "." + std::to_string(getpid()) +
                                 "." + std::to_string(counter++) + ".tmp");
        fd_ = ::open(scratch_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST)
            throw platform::InOutError(errno, target_);
    }
    if (fd_ < 0)
        throw platform::InOutError(EEXIST, target_);
    // The new version keeps the permissions of the file it replaces.
    if (replacesFile)
        (void)fchmod(fd_, st.st_mode & 07777);
    buffer_.reserve(kBufferSize);
}

FileReplacement::~FileReplacement() {
    if (fd_ >= 0)
        ::close(fd_);
    if (!committed_)
        ::unlink(scratch_.c_str());
}

void FileReplacement::Fail(int code) {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    ::unlink(scratch_.c_str());
    throw platform::InOutError(code != 0 ? code : EIO, target_);
}

void FileReplacement::Flush() {
    if (fd_ < 0)
        Fail(EBADF);
    for (size_t done = 0; done < buffer_.size();) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            Fail(n < 0 ? errno : ENOSPC);
        done += static_cast<size_t>(n);
    }
    written_ += static_cast<long long>(buffer_.size());
    buffer_.clear();
    if (written_ - synced_ >= kSyncStep) {
        (void)sync_file_range(fd_, synced_, written_ - synced_, SYNC_FILE_RANGE_WRITE);
        synced_ = written_;
    }
}

void FileReplacement::Write(std::string_view text) {
    if (buffer_.size() + text.size() > kBufferSize && !buffer_.empty())
        Flush();
    if (text.size() >= kBufferSize) {
        buffer_ = text;
        Flush();
        return;
    }
    buffer_ += text;
}

void FileReplacement::WriteLine(std::string_view text) {
    Write(text);
    Write("\r\n");
}

void FileReplacement::Commit() {
    Flush();
    // On the disk before it takes the old file's place: a crash then leaves one or the other.
    if (fsync(fd_) != 0)
        Fail(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(scratch_.c_str());
        throw platform::InOutError(code, target_);
    }
    if (std::rename(scratch_.c_str(), onDisk_.c_str()) != 0)
        Fail(errno);
    committed_ = true;
}
