#pragma once

struct ReceiverContext;

// The device bridge as the settings load and the main window reach it: the link's bridge client
// implements it and hangs itself into the ReceiverContext, so the rooms that start and end a
// bridge need not know the link.
class BridgeLink {
public:
    virtual ~BridgeLink() = default;
    // Bridge mode, end of the settings load: one bridge for one transfer, BridgeStatus := 0.
    virtual void StartBridge() = 0;
    // Serial mode, end of the settings load: status messages of an old bridge are no longer
    // handled.
    virtual void RestoreWindowProc() = 0;
    // Asks every running bridge to end and returns when none is left.
    virtual void CloseBridge() = 0;
    // The bridge started last has ended (killed, crashed) without a final status and without
    // being asked to; true once per bridge.
    virtual bool EndedWithoutStatus() = 0;
};

// The same on the context's bridge; a context without one (tests of the other
// collaborators) starts no bridge and has none to end.
void StartBridge(ReceiverContext& ctx);
void CloseBridge(ReceiverContext& ctx);
void RestoreSavedWindowProc(ReceiverContext& ctx);
bool BridgeEndedWithoutStatus(ReceiverContext& ctx);
