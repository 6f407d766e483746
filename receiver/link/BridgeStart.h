#pragma once

struct ReceiverContext;

// The receiver's side of the device bridge. StartBridge runs at the end of every settings load in
// bridge mode: it starts one bridge for one transfer, sets BridgeStatus to 0 and from then on lets
// the bridge's status messages reach the receiver. CloseBridge asks every running bridge to end
// and returns when none is left (the settings menu and the main window's close call it).
void StartBridge(ReceiverContext& ctx);
void CloseBridge(ReceiverContext& ctx);
