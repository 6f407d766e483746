/*
 * Provides the steps a transfer worker is built from: the handshake through marker files on the
 * device, the reaction to a lost link and complete local writes. AwaitDeviceMarker opens a
 * transfer and relies on PollForMarker, while EndTransferWithError closes one that failed. Both
 * clear g_pTransferThread only after LoseConnection has run, because a cleared record lets the
 * status engine start the next worker.
 */
#include "bridge/TransferSteps.h"

#include "bridge/BridgeProtocol.h"

#include <cerrno>
#include <unistd.h>

namespace bridge {

void CreateMarker(platform::RemoteApi& api, const std::string& devicePath) {
    const platform::CeHandle handle =
        api.CeCreateFile(devicePath, platform::GENERIC_WRITE, platform::FILE_SHARE_WRITE,
                         platform::CREATE_ALWAYS, platform::FILE_ATTRIBUTE_NORMAL);
    if (handle != platform::INVALID_HANDLE_VALUE)
        api.CeCloseHandle(handle);
}

void DeleteMarker(platform::RemoteApi& api, const std::string& devicePath) {
    api.CeDeleteFile(devicePath);
}

bool AwaitDeviceMarker(BridgeContext& ctx, const std::string& folder, const char* marker) {
    if (!PeerStillThere(ctx))
        return false;
    // The result can be ignored: if the bridge is ending, PollForMarker returns false at its first
    // check.
    UnlessEnding(ctx, [&] {
        DeleteMarker(*ctx.api, folder + kStartMarker);
        DeleteMarker(*ctx.api, folder + kEndMarker);
    });
    if (!PollForMarker(ctx, folder + marker)) {
        // Only a lost link clears the record; while ending, no new transfer is wanted.
        if (!ctx.ending)
            ctx.g_pTransferThread = false;
        return false;
    }
    // The device program takes a missing marker for a transfer under way: it is taken only for
    // a peer that still waits for the data.
    if (!PeerStillThere(ctx))
        return false;
    return UnlessEnding(ctx, [&] { DeleteMarker(*ctx.api, folder + marker); });
}

bool PollForMarker(BridgeContext& ctx, const std::string& devicePath) {
    platform::RemoteApi& api = *ctx.api;
    for (;;) {
        if (ctx.ending)
            return false;
        // A failed listing alone does not end the loop; this check in the next round decides
        // whether the link is gone.
        if (api.CeRapiGetError() != platform::S_OK) {
            LoseConnection(ctx);
            return false;
        }
        Wait(ctx, kMarkerPollMs);
        uint32_t count = 0;
        platform::CE_FIND_DATA* found = nullptr;
        const bool listed = api.CeFindAllFiles(devicePath, platform::FAF_NAME, &count, &found);
        // Freed before the result is judged, so no round leaks its buffer.
        if (found != nullptr)
            api.CeRapiFreeBuffer(found);
        if (listed && count > 0)
            return true;
    }
}

void LoseConnection(BridgeContext& ctx) {
    ctx.api->CeRapiUninit();
    ctx.g_bConnected = false;
}

int EndTransferWithError(BridgeContext& ctx) {
    // Kept in a variable because the answer is needed again after the connection is torn down.
    const bool linkLost = ctx.api->CeRapiGetError() != platform::S_OK;
    if (linkLost)
        LoseConnection(ctx);
    SendStatus(ctx, STATUS_ERROR);
    if (linkLost)
        ctx.g_pTransferThread = false;
    return 0;
}

bool WriteAll(int fd, const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        // A write may be partial: of 10 bytes with 6 taken, the next call offers 4 from offset 6.
        const ssize_t n = write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace bridge
