/*
 * Makes file names durable by calling fsync on the directory that holds them, and reports failures
 * as errno values. A mark file is synced first, then its directory entry.
 */
#include "platform/DiskSync.h"

#include "platform/FileOpen.h"
#include "platform/InOutError.h"
#include "platform/Paths.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// The directory that holds `path`: "." for a bare name.
std::string DirectoryOf(const std::string& path) {
    const std::string dir = paths::DirectoryPart(path);
    // open() fails with ENOENT on an empty path.
    return dir.empty() ? "." : dir;
}

} // namespace

int SyncDirectoryOf(const std::string& path) {
    const int fd = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int code = 0;
    while (fsync(fd) != 0) {
        if (errno == EINTR)
            continue;
        code = errno == EINVAL ? 0 : errno;
        break;
    }
    ::close(fd);
    return code;
}

int CreateSyncedMark(const std::string& path) {
    int fd = -1;
    try {
        fd = OpenFileByName(path, O_WRONLY | O_CREAT, FileAccess::Own);
    } catch (const InOutError& error) {
        return error.code();
    }
    int code = ::fsync(fd) == 0 ? 0 : errno;
    // The first error is kept: a close failure counts only after a successful fsync.
    if (::close(fd) != 0 && code == 0)
        code = errno;
    // SyncDirectoryOf passes its path straight to open(), so the CP1252 name is converted first.
    return code != 0 ? code : SyncDirectoryOf(paths::FromAnsi(path));
}

} // namespace platform
