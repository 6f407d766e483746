#include "bridge/BridgeContext.h"

#include <chrono>
#include <system_error>
#include <thread>

namespace bridge {

bool SendStatus(BridgeContext& ctx, int status, int64_t lParam) {
    // Sent also while the bridge ends: a peer that asked it to end still takes a final report.
    const bool receive = ctx.g_nMode == MODE_RECEIVE;
    if (!ctx.g_hPeerWnd)
        return !receive;
    const bool reached = ctx.sendStatus
                             ? ctx.sendStatus(status, lParam)
                             : platform::SendPeerMessage(ctx.g_hPeerWnd, ctx.g_uPeerMsg,
                                                         static_cast<uint64_t>(status), lParam)
                                   .has_value();
    if (reached || !receive)
        return !ctx.ending;
    PeerGone(ctx);
    return false;
}

void PeerGone(BridgeContext& ctx) {
    BeginEnding(ctx);
    if (ctx.requestEnd)
        ctx.requestEnd();
}

bool PeerStillThere(BridgeContext& ctx) {
    if (ctx.g_nMode != MODE_RECEIVE)
        return true;
    const bool alive =
        ctx.g_hPeerWnd &&
        (ctx.peerAlive ? ctx.peerAlive() : platform::PeerWindowAlive(ctx.g_hPeerWnd));
    if (!alive)
        PeerGone(ctx);
    return alive;
}

void BeginEnding(BridgeContext& ctx) {
    const std::lock_guard lock(ctx.endLock);
    ctx.ending = true;
}

bool UnlessEnding(BridgeContext& ctx, const std::function<void()>& change) {
    const std::lock_guard lock(ctx.endLock);
    if (ctx.ending)
        return false;
    change();
    return true;
}

void ShowBox(const BridgeContext& ctx, const std::string& text) {
    if (ctx.showBox)
        ctx.showBox(text);
}

void Wait(const BridgeContext& ctx, int ms) {
    if (ctx.wait)
        ctx.wait(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool StartWorker(const BridgeContext& ctx, BridgeContext::Worker kind, std::function<void()> body) {
    if (ctx.startWorker)
        return ctx.startWorker(kind, std::move(body));
    // Never joined: the bridge ends on its peer's request even while a worker waits in a send,
    // in the remote API or for a message box.
    try {
        std::thread(std::move(body)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

} // namespace bridge
