#include "bridge/ReceiveWorker.h"

#include "bridge/Progress.h"
#include "bridge/TransferSteps.h"
#include "platform/FileOpen.h"
#include "platform/InOutError.h"
#include "platform/Paths.h"

#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <unistd.h>
#include <vector>

namespace bridge {

namespace {

using namespace platform;

const std::string kExport = kExportDir;

struct DataFile {
    std::string path;
    bool usable = false; // could be opened and sized
    bool copied = false; // every byte read from it was written to the local file
};

// The size of a device file, or nothing when it cannot be opened or sized.
std::optional<uint64_t> DeviceFileSize(RemoteApi& api, const std::string& path) {
    const CeHandle handle =
        api.CeCreateFile(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    uint32_t high = 0;
    const uint32_t low = api.CeGetFileSize(handle, &high);
    api.CeCloseHandle(handle);
    if (low == INVALID_FILE_SIZE && high == INVALID_FILE_SIZE)
        return std::nullopt;
    return (static_cast<uint64_t>(high) << 32) | low;
}

bool FlushFolderOf(const std::string& ansiPath) {
    const std::string path = platform::paths::FromAnsi(ansiPath);
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool flushed = fsync(fd) == 0;
    close(fd);
    return flushed;
}

class Listing {
public:
    explicit Listing(RemoteApi& api) : api_(api) {}
    ~Listing() { Free(); }
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;
    bool List(const std::string& pattern) {
        return api_.CeFindAllFiles(pattern, FAF_NAME, &count_, &data_);
    }
    void Free() {
        if (data_ != nullptr)
            api_.CeRapiFreeBuffer(data_);
        data_ = nullptr;
    }
    uint32_t count() const { return count_; }
    const CE_FIND_DATA& operator[](uint32_t i) const { return data_[i]; }

private:
    RemoteApi& api_;
    uint32_t count_ = 0;
    CE_FIND_DATA* data_ = nullptr;
};

} // namespace

int ReceiveThreadProc(BridgeContext& ctx) {
    RemoteApi& api = *ctx.api;
    if (!AwaitDeviceMarker(ctx, kExport, kExportMarker))
        return 0;
    UnlessEnding(ctx, [&] { CreateMarker(api, kExport + kStartMarker); });

    Listing listing(api);
    if (!listing.List(kExport + kDataPattern)) {
        ShowBox(ctx, kCommunicationErrorText);
        // The peer waits for an end; without one it would wait until stopped.
        SendStatus(ctx, STATUS_ERROR);
        return 0;
    }
    if (listing.count() == 0) {
        ShowBox(ctx, kNoFilesText);
        listing.Free();
        SendStatus(ctx, STATUS_DONE);
        return 0;
    }

    // A file that cannot be opened adds nothing and is not copied; it stays on the device and
    // keeps "end.tmp" away. A folder that happens to match is no data file at all.
    std::vector<DataFile> files;
    uint64_t total = 0;
    bool complete = true;
    for (uint32_t i = 0; i < listing.count(); ++i) {
        if (listing[i].dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        DataFile file;
        file.path = kExport + listing[i].cFileName;
        if (const auto size = DeviceFileSize(api, file.path)) {
            file.usable = true;
            total += *size;
        } else {
            complete = false;
        }
        files.push_back(std::move(file));
    }
    // A file that could not be sized because the link went is a lost link, not a bad file.
    if (!complete && api.CeRapiGetError() != S_OK)
        return EndTransferWithError(ctx);

    // The file may lie where others can write: never through a link, never into another
    // user's file. Refused, the data stay on the device.
    int local = -1;
    try {
        local = OpenFileByName(ctx.g_szReceiveFile, O_WRONLY | O_CREAT | O_TRUNC, FileAccess::Own);
    } catch (const InOutError& error) {
        std::fprintf(stderr, "Brenlo: %s\n", error.what());
        return EndTransferWithError(ctx);
    }

    uint64_t done = 0;
    char buffer[kChunkSize];
    for (DataFile& file : files) {
        if (!file.usable)
            continue;
        const CeHandle handle = api.CeCreateFile(file.path, GENERIC_READ, FILE_SHARE_READ,
                                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
        if (handle == INVALID_HANDLE_VALUE) {
            if (api.CeRapiGetError() != S_OK) {
                close(local);
                return EndTransferWithError(ctx);
            }
            complete = false;
            continue;
        }
        auto fail = [&]() {
            api.CeCloseHandle(handle);
            close(local);
            return EndTransferWithError(ctx);
        };
        for (;;) {
            if (api.CeRapiGetError() != S_OK)
                return fail();
            uint32_t got = 0;
            // A failed read is no end of the file.
            if (!api.CeReadFile(handle, buffer, kChunkSize, &got))
                return fail();
            if (got > 0 && !WriteAll(local, buffer, got))
                return fail();
            done += got;
            // Ending, or the peer has gone: what was copied stays on the device as well.
            if (!SendStatus(ctx, STATUS_PROGRESS, Percentage(done, total))) {
                api.CeCloseHandle(handle);
                close(local);
                return 0;
            }
            if (got == 0)
                break;
        }
        api.CeCloseHandle(handle);
        // All its bytes, as far as they were read, are in the local file; a file that grew or
        // shrank meanwhile keeps "end.tmp" away (done differs from total) but is copied.
        file.copied = true;
    }
    // Only bytes on the disk may leave the device: the file's, and its name in its folder.
    const bool flushed = fsync(local) == 0;
    if (close(local) != 0 || !flushed || !FlushFolderOf(ctx.g_szReceiveFile))
        return EndTransferWithError(ctx);

    bool deleted = true;
    const bool changed = UnlessEnding(ctx, [&] {
        for (const DataFile& file : files) {
            if (file.copied && !api.CeDeleteFile(file.path))
                deleted = false;
        }
        if (deleted && complete && done == total)
            CreateMarker(api, kExport + kEndMarker);
    });
    listing.Free();
    if (!changed)
        return 0;
    // A copied file still on the device would come again with the next transfer: the peer
    // is told of a failure, so that it keeps this data without storing them.
    if (!deleted)
        return EndTransferWithError(ctx);
    SendStatus(ctx, STATUS_DONE);
    return 0;
}

} // namespace bridge
