/*
 * Drives the bridge from start-up to its end. OnInitDialog puts the parsed arguments into the
 * shared context and starts the connect worker; each later tick reports a status to the peer and
 * starts a worker whose record flag is clear. The flags g_pConnectThread and g_pTransferThread are
 * those records, so at most one start per record is made until it is cleared.
 */
#include "bridge/StatusEngine.h"

#include "bridge/CommandLine.h"
#include "bridge/ConnectWorker.h"
#include "bridge/ReceiveWorker.h"
#include "bridge/SendWorker.h"

namespace bridge {

StatusEngine::StatusEngine(std::shared_ptr<BridgeContext> ctx, std::function<void()> endDialog)
    : ctx_(std::move(ctx)), endDialog_(std::move(endDialog)) {}

bool StatusEngine::OnInitDialog(const std::vector<std::string>& arguments,
                                const FindPeer& findPeer) {
    ctx_->g_uPeerMsg = platform::RegisterPeerMessage(kPeerMessageName);
    const BridgeArguments parsed = ParseBridgeArguments(arguments);
    ctx_->g_nMode = parsed.mode;
    if (parsed.mode == MODE_RECEIVE) {
        ctx_->g_szReceiveFile = parsed.path;
        ctx_->g_hPeerWnd = findPeer(kReceivePeerClass);
        // The handheld's files would be taken for nobody.
        if (!ctx_->g_hPeerWnd) {
            BeginEnding(*ctx_);
            return false;
        }
    } else if (parsed.mode == MODE_SEND) {
        // Unlike receive mode, a missing peer does not stop the start here.
        ctx_->g_szSendList = parsed.path;
        ctx_->g_hPeerWnd = findPeer(kSendPeerClass);
    }
    StartConnectWorker();
    return true;
}

int64_t StatusEngine::WindowProc(uint32_t message, uint64_t wParam, int64_t) {
    if (message == WM_CLOSE) {
        // The close box, the system menu and the taskbar cannot end the bridge.
        if (wParam == 1) {
            BeginEnding(*ctx_);
            endDialog_();
        }
        return 0;
    }
    if (message == WM_STATUS_TICK) {
        OnStatusTick();
        return 0;
    }
    if (message == ctx_->g_uPeerMsg) {
        // Takes the one close path that is not swallowed: wParam 1.
        WindowProc(WM_CLOSE, 1, 0);
        return 0;
    }
    return 0;
}

void StatusEngine::OnStatusTick() {
    if (ctx_->ending)
        return;
    bool goOn = true;
    if (!ctx_->g_bConnected) {
        goOn = SendStatus(*ctx_, STATUS_NOT_CONNECTED);
    } else {
        // Without a mode, a connected bridge neither reports nor restarts the connect worker.
        if (ctx_->g_nMode == MODE_NONE)
            return;
        if (!ctx_->g_pTransferThread)
            StartTransferWorker();
        goOn = SendStatus(*ctx_, STATUS_CONNECTED);
    }
    // A receive-mode bridge whose peer has gone.
    if (!goOn) {
        WindowProc(WM_CLOSE, 1, 0);
        return;
    }
    if (!ctx_->g_pConnectThread)
        StartConnectWorker();
}

void StatusEngine::StartConnectWorker() {
    ctx_->g_pConnectThread = true;
    auto ctx = ctx_;
    if (!StartWorker(*ctx_, BridgeContext::Worker::Connect, [ctx] { ConnectThreadProc(*ctx); }))
        ctx_->g_pConnectThread = false;
}

void StatusEngine::StartTransferWorker() {
    // Set before the start because the worker clears it itself; set afterwards, it could overwrite
    // that clear and block every later transfer.
    ctx_->g_pTransferThread = true;
    // The closure's own shared_ptr keeps the context alive while the worker uses it.
    auto ctx = ctx_;
    // Not receive means send, as OnStatusTick has already returned for MODE_NONE.
    const bool receive = ctx->g_nMode == MODE_RECEIVE;
    auto body = [ctx, receive] { receive ? ReceiveThreadProc(*ctx) : SendThreadProc(*ctx); };
    if (!StartWorker(*ctx_, BridgeContext::Worker::Transfer, body))
        ctx_->g_pTransferThread = false;
}

} // namespace bridge
