#pragma once

#include "bridge/BridgeContext.h"

namespace bridge {

// The send transfer: waits for the device's "import.tmp", then copies every local file named
// in the list file g_szSendList into "\Import"; "end.tmp" follows only when all of them
// arrived completely.
int SendThreadProc(BridgeContext& ctx);

} // namespace bridge
