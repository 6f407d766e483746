#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// Messages between windows of the programs of one user, in place of registered window messages.
// A window is published by class and caption in the runtime directory (platform/Process.h) and
// is found by either. A send is synchronous: it returns the handler's result once the thread
// that owns the target window has handled it. Each window's messages are handled on its owning
// thread only, one at a time, in the order they arrive: during that thread's Qt event dispatch,
// and while that thread itself waits in a send (so two threads sending to each other's windows
// do not deadlock). Peers of another user are refused.

using PeerMessage = uint32_t;

// The number of a message name, the same in every process; case is ignored. In 0xC000..0xFFFF.
PeerMessage RegisterPeerMessage(const std::string& name);

// Names a published window; empty when there is none.
struct PeerWindowHandle {
    std::string address;
    explicit operator bool() const { return !address.empty(); }
    bool operator==(const PeerWindowHandle&) const = default;
};

namespace peer {
struct WindowState;
}

class PeerWindow {
public:
    using Handler = std::function<int64_t(PeerMessage message, uint64_t wParam, int64_t lParam)>;

    // Publishes the window, owned by the calling thread, which must also destroy it. A thread
    // with a Qt event loop handles its messages there; any other thread handles them in
    // ServePeerMessages and while it waits in a send.
    PeerWindow(const std::string& className, const std::string& caption, Handler handler);
    ~PeerWindow();
    PeerWindow(const PeerWindow&) = delete;
    PeerWindow& operator=(const PeerWindow&) = delete;

    bool Published() const;
    PeerWindowHandle Handle() const;
    // Replaces the handler (the window procedure) from the next message on.
    void SetHandler(Handler handler);

private:
    std::shared_ptr<peer::WindowState> state_;
};

// The most recently published live window with this class and/or caption (case ignored);
// std::nullopt matches any. Empty when there is none.
PeerWindowHandle FindPeerWindow(const std::optional<std::string>& className,
                                const std::optional<std::string>& caption);

// True while the window's owner still answers (it may go any moment after).
bool PeerWindowAlive(const PeerWindowHandle& window);

// Sends and waits for the target's handler. Nothing when the target is gone (at once) or goes
// while the message waits.
std::optional<int64_t> SendPeerMessage(const PeerWindowHandle& target, PeerMessage message,
                                       uint64_t wParam, int64_t lParam);
// The same, giving up after `timeoutMs` (< 0: without limit) when no answer has come; a late
// answer is then dropped. A window of the calling thread is called directly, without a limit.
std::optional<int64_t> SendPeerMessage(const PeerWindowHandle& target, PeerMessage message,
                                       uint64_t wParam, int64_t lParam, int timeoutMs);

// For threads without a Qt event loop: waits up to `maxMs` (< 0: without limit) for messages
// to this thread's windows and handles those that arrived. Returns how many were handled.
int ServePeerMessages(int maxMs);

} // namespace platform
