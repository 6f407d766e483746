#include "bridge/TakenMark.h"

#include "bridge/BridgeProtocol.h"
#include "bridge/TransferSteps.h"
#include "platform/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bridge {

std::string TakenMarkPath(const std::string& receiveFile) {
    return receiveFile + kTakenMarkSuffix;
}

bool WriteTakenMark(const std::string& receiveFile) {
    const std::string mark = TakenMarkPath(receiveFile);
    const int fd = open(platform::paths::FromAnsi(mark).c_str(),
                        O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool ours = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid();
    const bool synced = ours && fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    return synced && closed && FlushFolderOf(receiveFile);
}

} // namespace bridge
