// Stands in until the bridge client is linked in: no bridge is started, so none needs closing,
// and the receive cycle waits for a status that never comes, as after a failed bridge start.
// The bridge client's own definitions replace these; this file goes when they arrive.
#include "BridgeStart.h"
#include "ReceiverContext.h"

__attribute__((weak)) void StartBridge(ReceiverContext& ctx) {
    ctx.state.BridgeStatus = 0;
}

__attribute__((weak)) void CloseBridge(ReceiverContext&) {}
