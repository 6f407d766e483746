/*
 * Moves a file aside under a name made from a time, without replacing what already has that name.
 * KeepBeside tries numbered names until RenameWithoutReplacing finds a free one, then syncs the
 * directory so the rename lasts.
 */
#include "platform/KeptFile.h"

#include "platform/DiskSync.h"
#include "platform/InOutError.h"
#include "platform/Paths.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kKeptNameTries = 1000;

} // namespace

std::string KeptFileName(const std::string& path, const QDateTime& when, int attempt) {
    std::string name = path + "." + when.toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString();
    if (attempt > 1)
        name += "." + std::to_string(attempt);
    return name;
}

int RenameWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL comes from a file system without this flag, ENOSYS from a kernel without the call;
    // other errors are real failures and end here.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // No such rename here: a second name fails when `to` is taken, then the first one goes.
    if (::link(from.c_str(), to.c_str()) == 0)
        return ::unlink(from.c_str()) == 0 ? 0 : errno;
    if (errno == EEXIST)
        return EEXIST;
    // Nor hard links: look first, then rename.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0)
        return EEXIST;
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

std::string KeepBeside(const std::string& target, const QDateTime& when) {
    // The time has a resolution of one second, so two files kept within the same second differ
    // only by the attempt number.
    for (int attempt = 1; attempt <= kKeptNameTries; ++attempt) {
        const std::string kept = KeptFileName(target, when, attempt);
        int code = RenameWithoutReplacing(paths::FromAnsi(target), paths::FromAnsi(kept));
        if (code == EEXIST)
            continue;
        if (code == 0)
            code = SyncDirectoryOf(paths::FromAnsi(kept));
        // This also covers a failed sync, when the file already bears its kept name although the
        // error names the target.
        if (code != 0)
            throw InOutError(code, target);
        return kept;
    }
    throw InOutError(EEXIST, target);
}

} // namespace platform
