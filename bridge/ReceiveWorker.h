#pragma once

#include "bridge/BridgeContext.h"

namespace bridge {

// The receive transfer: waits for the device's "export.tmp", then joins every "\Export\*.dat"
// into the local file g_szReceiveFile. A data file leaves the device only once all its bytes are
// on the disk here, it is as it was when last read (lines it got since are copied too), and the
// mark beside the local file says that the device no longer holds everything the file does;
// "end.tmp" tells the device program that every one of them left.
int ReceiveThreadProc(BridgeContext& ctx);

} // namespace bridge
