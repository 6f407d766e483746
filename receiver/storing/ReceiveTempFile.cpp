#include "receiver/storing/ReceiveTempFile.h"

#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/DiskSync.h"
#include "platform/FileOpen.h"
#include "platform/InOutError.h"
#include "platform/KeptFile.h"
#include "platform/Paths.h"
#include "receiver/common/ReceiverContext.h"

#include <QCoreApplication>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What identifies one state of the temp file: written anew, it differs in time at least.
std::string Identity(const struct stat& st) {
    // Size, modification time to the nanosecond, inode and device together: a replaced file of
    // equal size still differs. The text must stay one line, since HoldsUnstoredData reads back
    // just the first.
    std::ostringstream out;
    out << "stored " << st.st_size << ' ' << st.st_mtim.tv_sec << ' ' << st.st_mtim.tv_nsec << ' '
        << st.st_ino << ' ' << st.st_dev;
    return out.str();
}

// Only a regular file of this user's holds data received here, or marks them: a link or another
// user's file planted at the name is nobody's (and is refused when the file is written).
bool StatOwnFile(const std::string& path, struct stat& st) {
    return ::lstat(platform::paths::FromAnsi(path).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_uid == ::geteuid();
}

void Report(ReceiverContext& ctx, const QString& text) {
    platform::MessageDlg(text, platform::MsgKind::Error, platform::mbOK);
    ctx.log.WriteErrorLine(text);
}

} // namespace

std::string StoredMarkerPath(const std::string& tempPath) {
    return tempPath + ".stored";
}

void MarkTempFileStored(const std::string& tempPath) {
    struct stat st {};
    if (!StatOwnFile(tempPath, st))
        return;
    // A marker that cannot be written leaves the data looking unstored: they are then kept once
    // more, which loses nothing. It lies beside the temp file, perhaps where others may write.
    try {
        const int fd = platform::OpenFileByName(
            StoredMarkerPath(tempPath), O_WRONLY | O_CREAT | O_TRUNC, platform::FileAccess::Own);
        const std::string line = Identity(st) + '\n';
        [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
        ::close(fd);
    } catch (const platform::InOutError&) {
    }
}

bool HoldsUnstoredData(const std::string& tempPath) {
    struct stat st {};
    if (!StatOwnFile(tempPath, st) || st.st_size == 0)
        return false;
    // Only a marker of ours vouches: one planted by another user would let unstored data go.
    std::string marker(128, '\0');
    try {
        const int fd = platform::OpenFileByName(StoredMarkerPath(tempPath), O_RDONLY,
                                                platform::FileAccess::Own);
        const ssize_t n = ::read(fd, marker.data(), marker.size());
        ::close(fd);
        marker.resize(n > 0 ? static_cast<size_t>(n) : 0);
    } catch (const platform::InOutError&) {
        return true;
    }
    return marker != Identity(st) + '\n';
}

std::string TakenMarkPath(const std::string& tempPath) {
    return tempPath + ".taken";
}

void MarkTempFileTaken(const std::string& tempPath) {
    const std::string mark = TakenMarkPath(tempPath);
    if (const int code = platform::CreateSyncedMark(mark))
        throw platform::InOutError(code, mark);
}

bool TakenOffDevice(const std::string& tempPath) {
    struct stat st {};
    return StatOwnFile(TakenMarkPath(tempPath), st);
}

QString KeptText(const std::string& keptPath) {
    return QCoreApplication::translate("ReceiveTempFile",
                                       "Nicht gespeicherte Empfangsdaten aufbewahrt in %1")
        .arg(platform::AnsiToQString(keptPath));
}

QString NotKeptText(const std::string& tempPath, const std::string& reason) {
    return QCoreApplication::translate("ReceiveTempFile",
                                       "Nicht gespeicherte Empfangsdaten in %1 können nicht "
                                       "aufbewahrt werden (%2); es wird nichts empfangen.")
        .arg(platform::AnsiToQString(tempPath), platform::AnsiToQString(reason));
}

bool KeepUnstoredTempFile(ReceiverContext& ctx) {
    const std::string& temp = ctx.settings.TempFilePath;
    // What the device still holds comes again: it is emptied with the file.
    if (!HoldsUnstoredData(temp) || !TakenOffDevice(temp))
        return true;
    try {
        const std::string kept = platform::KeepBeside(temp, QDateTime::currentDateTime());
        // The mark went with the data; one left behind is removed before the file is written
        // anew.
        ::unlink(platform::paths::FromAnsi(TakenMarkPath(temp)).c_str());
        Report(ctx, KeptText(kept));
        return true;
    } catch (const platform::InOutError& error) {
        Report(ctx,
               NotKeptText(temp, platform::QStringToAnsi(platform::InOutReason(error.code()))));
        return false;
    }
}

bool ReadyTempFileForReception(ReceiverContext& ctx) {
    if (!KeepUnstoredTempFile(ctx))
        return false;
    // A mark left behind must not speak for the new data.
    const std::string& temp = ctx.settings.TempFilePath;
    for (const std::string& marker : {StoredMarkerPath(temp), TakenMarkPath(temp)}) {
        if (::unlink(platform::paths::FromAnsi(marker).c_str()) != 0 && errno != ENOENT) {
            Report(ctx, NotKeptText(temp, "unlink " + marker + ": " + std::strerror(errno)));
            return false;
        }
    }
    return true;
}
