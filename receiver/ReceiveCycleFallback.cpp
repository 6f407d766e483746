// Stands in until the receive cycle is linked in: the window waits, serving its menu, until it is
// closed. The cycle's own definition replaces it; this file goes when that arrives.
#include "ReceiveCycle.h"
#include "ReceiverContext.h"

#include "platform/EventPump.h"

__attribute__((weak)) void ReceiveCycle(ReceiverContext& ctx, TRecForm&) {
    while (!ctx.state.Closing)
        ctx.pump->WaitForEvents(1000);
}
