#pragma once

#include "bridge/BridgeContext.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bridge {

// The dialog's logic without the dialog: start-up, the 3000 ms status report that also starts
// the workers, and the messages that end the bridge. Runs on the user-interface thread.
class StatusEngine {
public:
    using FindPeer = std::function<platform::PeerWindowHandle(const std::string& className)>;

    StatusEngine(std::shared_ptr<BridgeContext> ctx, std::function<void()> endDialog);

    // Mode, paths and peer from the arguments (without the program name); then the first
    // connect worker. False when the bridge has nothing to do but end: in receive mode it
    // copies only for a peer window found now. Otherwise the dialog minimises itself and
    // starts the timer.
    bool OnInitDialog(const std::vector<std::string>& arguments, const FindPeer& findPeer);
    // WM_CLOSE ends the dialog only with wParam 1 (the bridge's own request), WM_STATUS_TICK
    // reports, the peer's message ends the bridge. Everything else: default handling (0).
    int64_t WindowProc(uint32_t message, uint64_t wParam, int64_t lParam);

    BridgeContext& Context() { return *ctx_; }

private:
    void OnStatusTick();
    void StartConnectWorker();
    void StartTransferWorker();

    std::shared_ptr<BridgeContext> ctx_;
    std::function<void()> endDialog_;
};

} // namespace bridge
