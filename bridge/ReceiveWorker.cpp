#include "bridge/ReceiveWorker.h"

#include "bridge/Progress.h"
#include "bridge/TransferSteps.h"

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
    CreateMarker(api, kExport + kStartMarker);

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

    // A file that cannot be opened adds nothing and is not copied; it also keeps every data
    // file on the device and "end.tmp" away.
    std::vector<DataFile> files;
    uint64_t total = 0;
    bool complete = true;
    for (uint32_t i = 0; i < listing.count(); ++i) {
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

    const int local =
        open(ctx.g_szReceiveFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (local < 0)
        return EndTransferWithError(ctx);

    uint64_t done = 0;
    char buffer[kChunkSize];
    for (const DataFile& file : files) {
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
            SendStatus(ctx, STATUS_PROGRESS, Percentage(done, total));
            if (got == 0)
                break;
        }
        api.CeCloseHandle(handle);
    }
    if (close(local) != 0)
        return EndTransferWithError(ctx);

    // Only now is every byte safe on this side.
    if (complete && done == total) {
        for (const DataFile& file : files)
            api.CeDeleteFile(file.path);
        CreateMarker(api, kExport + kEndMarker);
    }
    listing.Free();
    SendStatus(ctx, STATUS_DONE);
    return 0;
}

} // namespace bridge
