/*
 * Works in two passes over the listed files. The first sizes each one, so that progress can be
 * given as a share of all bytes; the second opens them again and copies them chunk by chunk,
 * reporting to the peer after every read. A file that cannot be opened here or created on the
 * device is skipped and costs the transfer its end marker, while a lost link or a failed read or
 * write ends the whole transfer with an error.
 */
#include "bridge/SendWorker.h"

#include "bridge/Progress.h"
#include "bridge/SendList.h"
#include "bridge/TransferSteps.h"
#include "platform/FileOpen.h"
#include "platform/InOutError.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace bridge {

namespace {

using namespace platform;

const std::string kImport = kImportDir;

struct ListedFile {
    std::string localPath;
    std::string devicePath;
    bool usable = false; // names a file on the device and could be opened and sized
};

// Nothing when the list cannot be read; lines read before the failure are dropped, so a partial
// list is not sent. An empty list gives an empty vector instead.
std::optional<std::vector<std::string>> ReadList(const std::string& path) {
    try {
        TextReader reader(path);
        std::vector<std::string> lines;
        std::string line;
        while (reader.ReadLine(line))
            lines.push_back(line);
        return lines;
    } catch (const InOutError&) {
        return std::nullopt;
    }
}

// A listed file for reading, or -1 when it cannot be opened or is no regular file (a FIFO
// would hold the worker).
int OpenLocalFile(const std::string& path) {
    try {
        return OpenFileByName(path, O_RDONLY);
    } catch (const InOutError&) {
        return -1;
    }
}

std::optional<uint64_t> LocalFileSize(const std::string& path) {
    const int fd = OpenLocalFile(path);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    // Opening a folder for reading can succeed, so the type is checked too. An empty file yields
    // 0, which still counts as a size.
    const bool sized = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    close(fd);
    if (!sized)
        return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

// Repeats a read that a signal interrupted, which is no failure of the file. May return fewer
// bytes than asked; 0 is the end, negative an error.
ssize_t ReadChunk(int fd, char* buffer, size_t size) {
    ssize_t n;
    do {
        n = read(fd, buffer, size);
    } while (n < 0 && errno == EINTR);
    return n;
}

} // namespace

int SendThreadProc(BridgeContext& ctx) {
    RemoteApi& api = *ctx.api;
    if (!AwaitDeviceMarker(ctx, kImport, kImportMarker))
        return 0;

    // The list is read once; both passes work on the same lines.
    const auto lines = ReadList(ctx.g_szSendList);
    if (!lines) {
        SendStatus(ctx, STATUS_ERROR);
        return 0;
    }
    // Relative lines name nothing when CP1252 cannot hold the current directory.
    const std::optional<std::string> currentDir = paths::CurrentDir();
    std::vector<ListedFile> files;
    uint64_t total = 0;
    bool complete = true;
    for (const std::string& line : *lines) {
        ListedFile file;
        // A line such as "/data/a.dat" needs no current directory; the test for empty guards
        // front().
        const bool placed = currentDir || (!line.empty() && line.front() == '/');
        file.localPath = placed ? LocalPathOfLine(line, currentDir.value_or("")) : std::string();
        const auto name = placed ? DeviceNameOf(file.localPath) : std::nullopt;
        const auto size = name ? LocalFileSize(file.localPath) : std::nullopt;
        if (size) {
            // The device's names are Unicode, as the file system's are.
            file.devicePath = kImport + paths::FromAnsi(*name);
            file.usable = true;
            total += *size;
        } else {
            complete = false;
        }
        files.push_back(std::move(file));
    }

    CreateMarker(api, kImport + kStartMarker);

    uint64_t done = 0;
    char buffer[kChunkSize];
    for (const ListedFile& file : files) {
        if (!file.usable)
            continue;
        const int local = OpenLocalFile(file.localPath);
        if (local < 0) {
            complete = false;
            continue;
        }
        const CeHandle handle = api.CeCreateFile(file.devicePath, GENERIC_WRITE, FILE_SHARE_WRITE,
                                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
        // Refused with the link still up, only this file is skipped. With the link down, control
        // goes on to the loop, whose first check ends the transfer.
        if (handle == INVALID_HANDLE_VALUE && api.CeRapiGetError() == S_OK) {
            close(local);
            complete = false;
            continue;
        }
        auto fail = [&]() {
            if (handle != INVALID_HANDLE_VALUE)
                api.CeCloseHandle(handle);
            close(local);
            return EndTransferWithError(ctx);
        };
        // A lone file of 250 bytes is read as 100, 100, 50 and 0, reporting 40, 80, 100 and 100
        // percent; an empty file still reports once.
        for (;;) {
            if (api.CeRapiGetError() != S_OK)
                return fail();
            const ssize_t got = ReadChunk(local, buffer, sizeof buffer);
            if (got < 0)
                return fail();
            uint32_t written = 0;
            // A short write counts as a failure, since the bytes left over would be missing from
            // the device file.
            if (got > 0 &&
                (!api.CeWriteFile(handle, buffer, static_cast<uint32_t>(got), &written) ||
                 written != static_cast<uint32_t>(got)))
                return fail();
            done += static_cast<uint64_t>(got);
            // The bridge is ending: nothing more is copied.
            if (!SendStatus(ctx, STATUS_PROGRESS, Percentage(done, total))) {
                api.CeCloseHandle(handle);
                close(local);
                return 0;
            }
            if (got == 0)
                break;
        }
        close(local);
        // Closing is the last write of the device file.
        if (!api.CeCloseHandle(handle))
            return EndTransferWithError(ctx);
    }

    // The sum also catches a file whose size changed between the passes: sized at 250 but read as
    // 240, it leaves done short of total. The peer gets STATUS_DONE either way.
    if (complete && done == total)
        CreateMarker(api, kImport + kEndMarker);
    SendStatus(ctx, STATUS_DONE);
    return 0;
}

} // namespace bridge
