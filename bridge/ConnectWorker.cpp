/*
 * Stores whether a device was reached before clearing the worker's record.
 */
#include "bridge/ConnectWorker.h"

namespace bridge {

int ConnectThreadProc(BridgeContext& ctx) {
    if (!ctx.g_bConnected)
        ctx.g_bConnected = ctx.api->CeRapiInit() != platform::E_FAIL;
    ctx.g_pConnectThread = false;
    return 0;
}

} // namespace bridge
