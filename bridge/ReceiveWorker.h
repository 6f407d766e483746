#pragma once

#include "bridge/BridgeContext.h"

namespace bridge {

// The receive transfer: waits for the device's "export.tmp", then joins every "\Export\*.dat"
// into the local file g_szReceiveFile. The data files leave the device, and "end.tmp" tells
// the device program so, only once every one of them reached the local file completely.
int ReceiveThreadProc(BridgeContext& ctx);

} // namespace bridge
