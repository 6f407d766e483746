#include "bridge/ReceiveWorker.h"

#include "bridge/Progress.h"
#include "bridge/TakenMark.h"
#include "bridge/TransferSteps.h"
#include "platform/DiskSync.h"
#include "platform/FileOpen.h"
#include "platform/InOutError.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <unistd.h>
#include <vector>

namespace bridge {

namespace {

using namespace platform;

const std::string kExport = kExportDir;
// A data file that grew after its last read is read on this many times at most; one that still
// changes then stays on the device.
constexpr int kGrowthRounds = 3;

// A device file as its size and last write time show it, to tell whether it changed since it was
// read.
struct FileState {
    uint64_t size = 0;
    FILETIME written;
    bool operator==(const FileState&) const = default;
};

// A digest of the bytes copied of a file (64-bit FNV-1a), to tell whether a file that grew still
// begins with them.
constexpr uint64_t kDigestStart = 14695981039346656037ull;
uint64_t Digest(uint64_t digest, const char* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i)
        digest = (digest ^ static_cast<unsigned char>(bytes[i])) * 1099511628211ull;
    return digest;
}

struct DataFile {
    std::string path;
    bool usable = false;            // could be opened and sized before the copy
    bool copied = false;            // every byte it held at its last read is in the local file
    uint64_t start = 0;             // where its bytes begin in the local file
    uint64_t length = 0;            // how many there are
    uint64_t digest = kDigestStart; // of those bytes
    FileState lastRead;             // the bytes copied, and its time when they had been read
};

std::optional<uint64_t> SizeOf(RemoteApi& api, CeHandle handle) {
    uint32_t high = 0;
    const uint32_t low = api.CeGetFileSize(handle, &high);
    if (low == INVALID_FILE_SIZE && high == INVALID_FILE_SIZE)
        return std::nullopt;
    return (static_cast<uint64_t>(high) << 32) | low;
}

CeHandle OpenForReading(RemoteApi& api, const std::string& path) {
    return api.CeCreateFile(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL);
}

// The size of a device file, or nothing when it cannot be opened or sized.
std::optional<uint64_t> DeviceFileSize(RemoteApi& api, const std::string& path) {
    const CeHandle handle = OpenForReading(api, path);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    const auto size = SizeOf(api, handle);
    api.CeCloseHandle(handle);
    return size;
}

// The file now under that name (the device program may have put another one there).
std::optional<FileState> DeviceFileState(RemoteApi& api, const std::string& path) {
    const CeHandle handle = OpenForReading(api, path);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    FileState state;
    const auto size = SizeOf(api, handle);
    const bool timed = api.CeGetFileTime(handle, nullptr, nullptr, &state.written);
    api.CeCloseHandle(handle);
    if (!size || !timed)
        return std::nullopt;
    state.size = *size;
    return state;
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

// What became of one step of the copy.
enum class Step {
    Done,
    Skipped, // the file cannot be opened: it adds nothing and stays on the device
    Changed, // it is not as it was read: it stays on the device
    Failed,  // the peer is told STATUS_ERROR
    Stopped, // ending, or the peer has gone: no further status
};

// Copies the data files into the local file, in listing order, each one's bytes in one piece,
// and takes off the device each file whose every byte is on the disk here and that has not
// changed since it was read.
class ReceiveCopy {
public:
    ReceiveCopy(BridgeContext& ctx, int local, std::vector<DataFile> files, uint64_t total,
                bool complete)
        : ctx_(ctx), api_(*ctx.api), local_(local), files_(std::move(files)), total_(total),
          complete_(complete) {}
    ~ReceiveCopy() {
        if (local_ >= 0)
            close(local_);
    }
    ReceiveCopy(const ReceiveCopy&) = delete;
    ReceiveCopy& operator=(const ReceiveCopy&) = delete;

    // Done (end.tmp created when every file left the device), Failed or Stopped.
    Step Run() {
        const Step copied = CopyFrom(0);
        if (copied == Step::Failed || copied == Step::Stopped)
            return copied;
        bool allTaken = complete_;
        for (size_t k = 0; k < files_.size(); ++k) {
            if (!files_[k].copied) {
                allTaken = false;
                continue;
            }
            const Step taken = Take(k);
            if (taken == Step::Failed || taken == Step::Stopped)
                return taken;
            allTaken = allTaken && taken == Step::Done;
        }
        const bool closed = close(local_) == 0;
        local_ = -1;
        // A copied file still on the device that could not be deleted would come again with the
        // next transfer: the peer is told of a failure rather than store its data twice.
        if (!closed || deleteFailed_)
            return Step::Failed;
        if (allTaken && complete_ &&
            !UnlessEnding(ctx_, [&] { CreateMarker(api_, kExport + kEndMarker); }))
            return Step::Stopped;
        return Step::Done;
    }

private:
    bool LinkLost() { return api_.CeRapiGetError() != S_OK; }

    // Copies files_[first] and those after it anew, from the end of the local file on.
    Step CopyFrom(size_t first) {
        for (size_t j = first; j < files_.size(); ++j) {
            DataFile& file = files_[j];
            file.start = done_;
            file.length = 0;
            file.digest = kDigestStart;
            file.copied = false;
            if (!file.usable)
                continue;
            const Step step = Copy(file, false);
            if (step == Step::Failed || step == Step::Stopped)
                return step;
            if (step != Step::Done)
                complete_ = false;
        }
        return Step::Done;
    }

    // Reads `file` to its end into the local file. `resume`: its copied bytes are there already
    // and must still be what it begins with; what follows them is appended.
    Step Copy(DataFile& file, bool resume) {
        const CeHandle handle = OpenForReading(api_, file.path);
        if (handle == INVALID_HANDLE_VALUE)
            return LinkLost() ? Step::Failed : Step::Skipped;
        struct Closer {
            RemoteApi& api;
            CeHandle handle;
            ~Closer() { api.CeCloseHandle(handle); }
        } closer{api_, handle};
        char buffer[kChunkSize];
        if (resume) {
            uint64_t digest = kDigestStart;
            for (uint64_t at = 0; at < file.length;) {
                if (LinkLost())
                    return Step::Failed;
                const auto want =
                    static_cast<uint32_t>(std::min<uint64_t>(kChunkSize, file.length - at));
                uint32_t got = 0;
                if (!api_.CeReadFile(handle, buffer, want, &got))
                    return Step::Failed;
                if (got == 0)
                    return Step::Changed;
                digest = Digest(digest, buffer, got);
                at += got;
            }
            if (digest != file.digest)
                return Step::Changed;
        }
        for (;;) {
            if (LinkLost())
                return Step::Failed;
            uint32_t got = 0;
            // A failed read is no end of the file.
            if (!api_.CeReadFile(handle, buffer, kChunkSize, &got))
                return Step::Failed;
            if (got > 0 && !WriteAll(local_, buffer, got))
                return Step::Failed;
            file.digest = Digest(file.digest, buffer, got);
            file.length += got;
            done_ += got;
            dirty_ = dirty_ || got > 0;
            // Its time as it was found at its end, before the peer is waited for. A time that
            // cannot be read matches no later one: the file then stays on the device.
            if (got == 0) {
                file.lastRead = FileState{file.length, {}};
                api_.CeGetFileTime(handle, nullptr, nullptr, &file.lastRead.written);
            }
            if (!SendStatus(ctx_, STATUS_PROGRESS, Percentage(done_, total_)))
                return Step::Stopped;
            if (got == 0)
                break;
        }
        file.copied = true;
        return Step::Done;
    }

    // Takes files_[k] off the device, once it is as it was at its last read and its bytes are on
    // the disk. One that grew meanwhile has its new bytes copied too, right after its old ones,
    // and the files after it anew.
    Step Take(size_t k) {
        DataFile& file = files_[k];
        for (int round = 0;; ++round) {
            const std::optional<FileState> now = DeviceFileState(api_, file.path);
            if (!now)
                return LinkLost() ? Step::Failed : Step::Changed;
            if (*now == file.lastRead)
                break;
            if (now->size <= file.lastRead.size || round == kGrowthRounds)
                return Step::Changed;
            if (!Truncate(file.start + file.length))
                return Step::Failed;
            total_ += now->size - file.lastRead.size;
            const Step grown = Copy(file, true);
            if (grown == Step::Failed || grown == Step::Stopped)
                return grown;
            const Step rest = CopyFrom(k + 1);
            if (rest == Step::Failed || rest == Step::Stopped)
                return rest;
            if (grown != Step::Done)
                return Step::Changed;
        }
        // Only bytes on the disk may leave the device, and only once the receiver can know that
        // they did.
        if (!Synced())
            return Step::Failed;
        if (!marked_ && !(marked_ = WriteTakenMark(ctx_.g_szReceiveFile)))
            return Step::Failed;
        bool deleted = false;
        if (!UnlessEnding(ctx_, [&] { deleted = api_.CeDeleteFile(file.path); }))
            return Step::Stopped;
        if (deleted)
            return Step::Done;
        if (LinkLost())
            return Step::Failed;
        deleteFailed_ = true;
        return Step::Changed;
    }

    bool Truncate(uint64_t size) {
        if (ftruncate(local_, static_cast<off_t>(size)) != 0 ||
            lseek(local_, static_cast<off_t>(size), SEEK_SET) != static_cast<off_t>(size))
            return false;
        done_ = size;
        dirty_ = true;
        return true;
    }

    // The local file's bytes, and its name in its folder, on the disk.
    bool Synced() {
        if (dirty_ && fsync(local_) != 0)
            return false;
        dirty_ = false;
        if (!folderFlushed_)
            folderFlushed_ =
                platform::SyncDirectoryOf(platform::paths::FromAnsi(ctx_.g_szReceiveFile)) == 0;
        return folderFlushed_;
    }

    BridgeContext& ctx_;
    RemoteApi& api_;
    int local_;
    std::vector<DataFile> files_;
    uint64_t total_;
    bool complete_;      // every listed file could be opened and sized and copied
    uint64_t done_ = 0;  // the length of the local file
    bool dirty_ = false; // written since it was last pushed to the disk
    bool folderFlushed_ = false;
    bool marked_ = false;
    bool deleteFailed_ = false;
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

    const Step end = ReceiveCopy(ctx, local, std::move(files), total, complete).Run();
    listing.Free();
    if (end == Step::Failed)
        return EndTransferWithError(ctx);
    if (end == Step::Done)
        SendStatus(ctx, STATUS_DONE);
    return 0;
}

} // namespace bridge
