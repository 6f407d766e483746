#include "platform/FileOpen.h"

#include "platform/InOutError.h"
#include "platform/Paths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

struct Refused {
    int code = 0;
    Refusal refusal = Refusal::None;
};

Refused NotRegular(const struct stat& st) {
    if (S_ISDIR(st.st_mode))
        return {EISDIR};
    if (S_ISLNK(st.st_mode))
        return {ELOOP};
    return {EINVAL, Refusal::NotRegularFile};
}

// What the name shows before anything is opened: opening some devices already does something
// (a serial line raises its modem lines, a tape rewinds).
Refused LookBeforeOpening(const std::string& name, FileAccess access) {
    struct stat st {};
    const int looked =
        access == FileAccess::Own ? ::lstat(name.c_str(), &st) : ::stat(name.c_str(), &st);
    if (looked != 0 || S_ISREG(st.st_mode))
        return {}; // the open says what is wrong, or creates the file
    return NotRegular(st);
}

Refused CheckOpened(int fd, FileAccess access) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return {errno};
    if (!S_ISREG(st.st_mode))
        return NotRegular(st); // swapped for something else since the look
    if (access == FileAccess::Own) {
        if (st.st_uid != ::geteuid())
            return {EACCES, Refusal::OtherUsersFile};
        if (st.st_mode & S_IWOTH)
            return {EACCES, Refusal::WritableByAnyone};
    }
    return {};
}

} // namespace

int OpenFileByName(const std::string& path, int flags, FileAccess access) {
    const std::string name = paths::FromAnsi(path);
    const bool truncate = (flags & O_TRUNC) != 0;
    flags &= ~O_TRUNC;
    // An exclusive create never opens what is there, a link included.
    Refused refused = (flags & O_EXCL) ? Refused{} : LookBeforeOpening(name, access);
    if (refused.code != 0)
        throw InOutError(refused.code, path, refused.refusal);

    const int nofollow = access == FileAccess::Own ? O_NOFOLLOW : 0;
    const mode_t mode = access == FileAccess::Own ? 0600 : 0666;
    const int fd = ::open(name.c_str(), flags | nofollow | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) {
        // A FIFO without a reader, or a device without its hardware, refuses a writer at once.
        if (errno == ENXIO)
            throw InOutError(EINVAL, path, Refusal::NotRegularFile);
        throw InOutError(errno, path);
    }
    refused = CheckOpened(fd, access);
    if (refused.code == 0) {
        const int status = ::fcntl(fd, F_GETFL);
        if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)
            refused.code = errno;
        else if (truncate && ::ftruncate(fd, 0) != 0)
            refused.code = errno;
    }
    if (refused.code != 0) {
        ::close(fd);
        throw InOutError(refused.code, path, refused.refusal);
    }
    return fd;
}

} // namespace platform
