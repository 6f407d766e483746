#pragma once

#include "bridge/BridgeContext.h"

#include <string>

namespace bridge {

// Markers are created empty (replacing a file of that name) and closed at once; deleting one
// that does not exist is no error.
void CreateMarker(platform::RemoteApi& api, const std::string& devicePath);
void DeleteMarker(platform::RemoteApi& api, const std::string& devicePath);

// Waits for the device program's marker: one listing a second. False when the link was lost
// first (the connection is then torn down, see LoseConnection) or the bridge is ending.
bool PollForMarker(BridgeContext& ctx, const std::string& devicePath);

// The start of a transfer in `folder` (with its trailing backslash): removes stale start and end
// markers, waits for the device program's `marker` and takes it away. False when the link was
// lost first (the worker's record is then cleared), or when the bridge is ending or its
// receive-mode peer has gone (the device is then left as it was); the worker then ends.
bool AwaitDeviceMarker(BridgeContext& ctx, const std::string& folder, const char* marker);

// After a link loss: ends the remote connection, then clears the connected flag. The worker
// clears its record itself, as its very last act.
void LoseConnection(BridgeContext& ctx);

// Ends a transfer that failed while copying: tells the peer STATUS_ERROR. When the link is lost
// the connection is torn down first and the worker's record cleared last, so that the status
// engine starts a new transfer after the device reconnects. Returns the worker's result.
int EndTransferWithError(BridgeContext& ctx);

// Writes all of `size` bytes to a local file descriptor.
bool WriteAll(int fd, const char* data, size_t size);

} // namespace bridge
