/*
 * Passes each call on to ctx.bridge when one is set, sparing callers the null check.
 */
#include "receiver/common/BridgeLink.h"

#include "receiver/common/ReceiverContext.h"

void StartBridge(ReceiverContext& ctx) {
    // Without a bridge the status is still reset, as a leftover 1 or 4 would end the cycle's next
    // bridge wait at once.
    if (ctx.bridge != nullptr)
        ctx.bridge->StartBridge();
    else
        ctx.state.BridgeStatus = 0;
}

void CloseBridge(ReceiverContext& ctx) {
    if (ctx.bridge != nullptr)
        ctx.bridge->CloseBridge();
}

void RestoreSavedWindowProc(ReceiverContext& ctx) {
    if (ctx.bridge != nullptr)
        ctx.bridge->RestoreWindowProc();
}

bool BridgeEndedWithoutStatus(ReceiverContext& ctx) {
    return ctx.bridge != nullptr && ctx.bridge->EndedWithoutStatus();
}
