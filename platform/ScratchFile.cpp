/*
 * Replaces a file by writing the new version to a hidden file in the same directory and renaming
 * it over the target. ReplaceWholeFile settles the target and its mode, then runs Create, Write
 * and Commit on one ScratchFile, each only if the step before returned 0. The object's state is
 * its descriptor and scratch path, and Discard resets both when a step fails after creation.
 */
#include "platform/ScratchFile.h"

#include "platform/DiskSync.h"
#include "platform/Paths.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kScratchNameTries = 100;

// The directory that holds `path`: "." for a bare name.
std::string DirectoryOf(const std::string& path) {
    const std::string dir = paths::DirectoryPart(path);
    return dir.empty() ? "." : dir;
}

} // namespace

int CreateScratchBeside(const std::string& target,
                        const std::function<int(const std::string& scratch)>& create,
                        std::string& scratch) {
    static std::atomic<unsigned> counter{0};
    const std::string dir = DirectoryOf(target);
    const std::string prefix =
        "." + paths::FileNamePart(target) + "." + std::to_string(getpid()) + ".";
    // Starting at EEXIST lets the first try run; any other result, 0 included, ends the loop. For
    // a.txt in process 812, a taken .a.txt.812.4.tmp leads to .a.txt.812.5.tmp if no other call
    // took number 5.
    int code = EEXIST;
    for (int attempt = 0; attempt < kScratchNameTries && code == EEXIST; ++attempt) {
        scratch = paths::Join(dir, prefix + std::to_string(counter++) + ".tmp");
        code = create(scratch);
    }
    return code;
}

bool IsWriteProtected(const std::string& name, const struct stat& st) {
    return (st.st_mode & 0222) == 0 || access(name.c_str(), W_OK) != 0;
}

ScratchFile::~ScratchFile() {
    Discard(0);
}

// Callers pass errno as the argument, so it is read before close and unlink can change it. With
// both members reset, a further call, such as the destructor's, does nothing.
int ScratchFile::Discard(int code) {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!path_.empty())
        ::unlink(path_.c_str());
    path_.clear();
    return code;
}

int ScratchFile::Create(const std::string& target, std::optional<mode_t> mode) {
    target_ = target;
    const int code = CreateScratchBeside(
        target,
        [this](const std::string& scratch) {
            fd_ = ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            return fd_ < 0 ? errno : 0;
        },
        path_);
    if (code != 0) {
        path_.clear(); // names a file of someone else, or none
        return code;
    }
    // The umask cuts the mode given to open, but not the one given to fchmod.
    if (mode && fchmod(fd_, *mode) != 0)
        return Discard(errno);
    return 0;
}

int ScratchFile::Write(std::string_view data) {
    if (fd_ < 0)
        return EBADF;
    for (size_t done = 0; done < data.size();) {
        const ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A return of 0 becomes EIO, as trying again might loop for ever.
        if (n <= 0)
            return Discard(n < 0 ? errno : EIO);
        done += static_cast<size_t>(n);
    }
    return 0;
}

int ScratchFile::Commit() {
    if (fd_ < 0)
        return EBADF;
    if (fsync(fd_) != 0)
        return Discard(errno);
    const int fd = fd_;
    // Forgotten before close, so that Discard cannot close a number that another thread may have
    // been given since.
    fd_ = -1;
    if (::close(fd) != 0)
        return Discard(errno);
    if (std::rename(path_.c_str(), target_.c_str()) != 0)
        return Discard(errno);
    path_.clear();
    // Until the directory is on the disk, a crash may bring back the old version.
    return SyncDirectoryOf(target_);
}

int ReplaceWholeFile(const std::string& path, std::string_view content) {
    // From here on the file system's names.
    const std::string onDisk = paths::FromAnsi(path);
    std::string target = onDisk;
    struct stat st {};
    if (lstat(onDisk.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // Replacing the link would cut it off from the file it names.
        if (char* real = realpath(onDisk.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    // Unlike lstat above, stat follows links, so on success st describes the file to be replaced.
    const bool exists = stat(target.c_str(), &st) == 0;
    // The rename would replace a write-protected file all the same.
    if (exists && IsWriteProtected(target, st))
        return EACCES;
    ScratchFile scratch;
    int code =
        scratch.Create(target, exists ? std::optional<mode_t>(st.st_mode & 07777) : std::nullopt);
    if (code == 0)
        code = scratch.Write(content);
    if (code == 0)
        code = scratch.Commit();
    return code;
}

} // namespace platform
