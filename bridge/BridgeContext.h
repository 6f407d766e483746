#pragma once

#include "bridge/BridgeProtocol.h"
#include "platform/PeerWindows.h"
#include "platform/RemoteApi.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace bridge {

// The state the bridge's threads share: the dialog's user-interface thread, the connect worker
// and the transfer worker. Held by shared pointer, since workers may outlive the dialog.
struct BridgeContext {
    // Written at start-up, before the first worker starts; only read afterwards.
    platform::PeerMessage g_uPeerMsg = 0;
    platform::PeerWindowHandle g_hPeerWnd;
    std::string g_szReceiveFile;
    std::string g_szSendList;
    int g_nMode = MODE_NONE;

    std::atomic<bool> g_bConnected{false};
    // Set before the worker can run; a worker clears its own record as its last act.
    std::atomic<bool> g_pConnectThread{false};
    // Stays set after a normal end (one transfer per connection); cleared on link loss only.
    std::atomic<bool> g_pTransferThread{false};
    // Set when the bridge ends on its peer's request: a worker's box is closed, and the worker
    // that waited for it goes no further.
    std::atomic<bool> ending{false};

    std::shared_ptr<platform::RemoteApi> api;

    // Seams for tests. Unset, a status goes to the peer window, a wait sleeps, a worker gets a
    // detached thread, and the dialog supplies the message box.
    std::function<void(int status, int64_t lParam)> sendStatus;
    std::function<void(const std::string& text)> showBox;
    std::function<void(int ms)> wait;
    // Starts a worker on a thread of its own; false when it could not be started.
    enum class Worker { Connect, Transfer };
    std::function<bool(Worker kind, std::function<void()> body)> startWorker;
};

// Synchronous: returns when the peer has handled it (at once without a peer).
void SendStatus(const BridgeContext& ctx, int status, int64_t lParam = 0);
// An information box captioned "Fehler!"; returns when it has been dismissed.
void ShowBox(const BridgeContext& ctx, const std::string& text);
void Wait(const BridgeContext& ctx, int ms);
bool StartWorker(const BridgeContext& ctx, BridgeContext::Worker kind, std::function<void()> body);

} // namespace bridge
