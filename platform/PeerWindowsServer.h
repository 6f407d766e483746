#pragma once

#include "platform/PeerWindows.h"
#include "platform/PeerWindowsDirectory.h"

#include <memory>
#include <vector>

class QSocketNotifier;

namespace platform::peer {

// Sends are synchronous, so a busy exchange is one request after another, each a few
// microseconds after the answer to the one before. Between processes on different cores,
// sleeping in poll() and being woken again costs tens of microseconds each way, more than the
// exchange itself: both ends therefore stay awake this long before they sleep - the sender for
// its answer, a window for the next request on the connection it has just answered.
inline constexpr int kSpinMicros = 200;
// A window of a thread with a Qt event loop serves one connection's requests one after the
// other for at most this long before it lets the event loop run again.
inline constexpr int kServeBatchMillis = 10;

// One sender's channel into a window.
struct Connection {
    int fd = -1;
    bool busy = false; // its message is being handled: no second read until answered
    QSocketNotifier* notifier = nullptr;
};

struct WindowState {
    PublishedWindow published;
    int listenFd = -1;
    PeerWindow::Handler handler;
    std::vector<std::shared_ptr<Connection>> connections;
    QSocketNotifier* listenNotifier = nullptr;
    bool useQt = false;
    bool closed = false;
};

// The windows of the calling thread.
void AddOwnWindow(const std::shared_ptr<WindowState>& window);
void CloseOwnWindow(const std::shared_ptr<WindowState>& window);
std::shared_ptr<WindowState> FindOwnWindow(const std::string& address);
// Hooks the window into the Qt event loop of the calling thread.
void WatchWithQt(const std::shared_ptr<WindowState>& window);

enum class WaitResult { Reply, Served, TimedOut };
// Waits up to `timeoutMs` (< 0: without limit) until `replyFd` (-1: none) is readable or
// messages for this thread's windows arrive; the latter are handled. `served` counts them.
WaitResult WaitAndServe(int timeoutMs, int replyFd, int& served);

} // namespace platform::peer
