#pragma once

#include "bridge/BridgeContext.h"

namespace bridge {

// Waits in the remote API until a device is reached (at once when one is), then clears its
// record.
int ConnectThreadProc(BridgeContext& ctx);

} // namespace bridge
