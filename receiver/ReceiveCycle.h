#pragma once

struct ReceiverContext;

// The endless receive cycle, entered from the first idle call of the main window. It returns
// only when the program closes (ctx.state.Closing).
void ReceiveCycle(ReceiverContext& ctx);
