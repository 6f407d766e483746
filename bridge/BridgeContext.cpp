#include "bridge/BridgeContext.h"

#include <chrono>
#include <system_error>
#include <thread>

namespace bridge {

void SendStatus(const BridgeContext& ctx, int status, int64_t lParam) {
    if (!ctx.g_hPeerWnd)
        return;
    if (ctx.sendStatus)
        ctx.sendStatus(status, lParam);
    else
        platform::SendPeerMessage(ctx.g_hPeerWnd, ctx.g_uPeerMsg, static_cast<uint64_t>(status),
                                  lParam);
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
