#pragma once

#include "bridge/BridgeProtocol.h"
#include "platform/PeerWindows.h"
#include "platform/RemoteApi.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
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
    // Set when the bridge ends, on its peer's request or because a receive-mode bridge's peer
    // has gone: a worker's box is closed, the worker that waited for it goes no further, and no
    // worker deletes anything on the device from then on.
    std::atomic<bool> ending{false};
    // Held while `ending` is set and while a worker changes what the device holds (takes its
    // marker, deletes a data file, creates "end.tmp"): once the bridge has begun to end, no such
    // change is under way and none follows.
    std::mutex endLock;

    std::shared_ptr<platform::RemoteApi> api;

    // Seams for tests. Unset, a status goes to the peer window, a wait sleeps, a worker gets a
    // detached thread, and the dialog supplies the message box.
    // A status send answers whether the peer was reached.
    std::function<bool(int status, int64_t lParam)> sendStatus;
    // Whether the peer window still answers (receive mode asks before it takes the device's
    // marker).
    std::function<bool()> peerAlive;
    // Asks the user-interface thread to end the dialog; callable from any thread. Unset, the
    // bridge only stops its workers.
    std::function<void()> requestEnd;
    std::function<void(const std::string& text)> showBox;
    std::function<void(int ms)> wait;
    // Starts a worker on a thread of its own; false when it could not be started.
    enum class Worker { Connect, Transfer };
    std::function<bool(Worker kind, std::function<void()> body)> startWorker;
};

// Synchronous: returns when the peer has handled it (at once without a peer). False when the
// worker must go no further: the bridge is ending, or the peer of a receive-mode bridge is gone
// (the bridge then ends, see PeerGone). In send mode the copy runs on without a peer.
bool SendStatus(BridgeContext& ctx, int status, int64_t lParam = 0);
// A receive-mode bridge copies only for the window it found at start: when that is gone, the
// bridge ends without copying further, deleting anything or creating "end.tmp".
void PeerGone(BridgeContext& ctx);
// False (and the bridge ends) when the peer of a receive-mode bridge no longer answers.
bool PeerStillThere(BridgeContext& ctx);
// Sets `ending` under the end lock.
void BeginEnding(BridgeContext& ctx);
// Runs `change` on the device under the end lock, unless the bridge is ending (then false).
bool UnlessEnding(BridgeContext& ctx, const std::function<void()>& change);
// An information box captioned "Fehler!"; returns when it has been dismissed.
void ShowBox(const BridgeContext& ctx, const std::string& text);
void Wait(const BridgeContext& ctx, int ms);
bool StartWorker(const BridgeContext& ctx, BridgeContext::Worker kind, std::function<void()> body);

} // namespace bridge
