/*
 * Runs the receiving side of the window messages: each window has a listening socket, and every
 * accepted connection carries fixed-size requests that go to the window's handler and are answered
 * on the same connection. Requests come in either through Qt notifiers set up by WatchWithQt or
 * through WaitAndServe, which polls all open windows of the thread; both paths end in ServeOne. A
 * handler may close its window or wait for messages itself, so the code works on shared pointers
 * and rechecks the closed, fd and busy states before it touches a socket.
 */
#include "platform/PeerWindowsServer.h"

#include "platform/PeerWindowsSocket.h"

#include <QObject>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace platform::peer {

namespace {

// One list per thread, so no lock is needed; a window is found and polled only on the thread that
// added it. The entry also keeps the state alive until CloseOwnWindow removes it.
thread_local std::vector<std::shared_ptr<WindowState>> t_windows;

void DropNotifier(QSocketNotifier*& notifier) {
    if (notifier == nullptr)
        return;
    // Disabled before its descriptor closes; deleted later because it may be the one whose
    // signal is being handled right now.
    notifier->setEnabled(false);
    notifier->deleteLater();
    notifier = nullptr;
}

void CloseConnection(WindowState& window, const std::shared_ptr<Connection>& connection) {
    DropNotifier(connection->notifier);
    if (connection->fd >= 0)
        close(connection->fd);
    connection->fd = -1;
    auto& list = window.connections;
    list.erase(std::remove(list.begin(), list.end(), connection), list.end());
}

void ServeConnection(const std::shared_ptr<WindowState>& window,
                     const std::shared_ptr<Connection>& connection, int& served, bool keepServing);

void WatchConnection(const std::shared_ptr<WindowState>& window,
                     const std::shared_ptr<Connection>& connection) {
    connection->notifier = new QSocketNotifier(connection->fd, QSocketNotifier::Read);
    // Weak pointers, so that the lambda does not prolong the life of a window or connection that
    // has been dropped; a late activation then finds nothing to serve.
    std::weak_ptr<WindowState> weakWindow = window;
    std::weak_ptr<Connection> weakConnection = connection;
    QObject::connect(connection->notifier, &QSocketNotifier::activated, [=]() {
        const auto w = weakWindow.lock();
        const auto c = weakConnection.lock();
        int served = 0;
        if (w && c)
            ServeConnection(w, c, served, true);
    });
}

void AcceptPending(const std::shared_ptr<WindowState>& window) {
    // Takes everything that is queued, until the non-blocking accept reports nothing more.
    while (!window->closed && window->listenFd >= 0) {
        const int fd = AcceptOne(window->listenFd);
        if (fd < 0)
            return;
        if (!SameUser(fd)) {
            close(fd);
            continue;
        }
        auto connection = std::make_shared<Connection>();
        connection->fd = fd;
        window->connections.push_back(connection);
        if (window->useQt)
            WatchConnection(window, connection);
    }
}

void Reply(WindowState& window, const std::shared_ptr<Connection>& connection, int64_t result) {
    // Cleared before the checks, so the connection does not stay marked as busy when no answer can
    // be sent. If the handler closed the window, the descriptor is already closed and the sender
    // sees the end of the connection instead of a reply.
    connection->busy = false;
    if (connection->fd < 0 || window.closed)
        return;
    const ReplyFrame reply{kReplyMagic, 0, result};
    if (!SendPacket(connection->fd, &reply, sizeof reply)) {
        CloseConnection(window, connection);
        return;
    }
    if (connection->notifier)
        connection->notifier->setEnabled(true);
}

// Takes one request from the connection and answers it. Nothing when none is waiting; false
// when the connection has gone.
enum class Served { Nothing, One, Gone };

Served ServeOne(const std::shared_ptr<WindowState>& window,
                const std::shared_ptr<Connection>& connection, int& served) {
    if (window->closed || connection->fd < 0 || connection->busy)
        return Served::Gone;
    // One byte more than a request, so that an oversized packet shows. A request has 24 bytes; a
    // packet of 40 is cut to 25 and fails the length check, whereas a 24-byte buffer would make it
    // look valid.
    char buffer[sizeof(RequestFrame) + 1];
    const long n = ReceivePacket(connection->fd, buffer, sizeof buffer, false);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return Served::Nothing;
    RequestFrame request{};
    if (n == static_cast<long>(sizeof request))
        std::memcpy(&request, buffer, sizeof request);
    if (n != static_cast<long>(sizeof request) || request.magic != kRequestMagic) {
        // The sender has gone (or speaks something else).
        CloseConnection(*window, connection);
        return Served::Gone;
    }
    // While the handler runs, it may enter an event loop or WaitAndServe. The busy flag and the
    // disabled notifier keep a nested pass from reading this connection before its current request
    // is answered.
    connection->busy = true;
    if (connection->notifier)
        connection->notifier->setEnabled(false);
    ++served;
    // A copy: the handler may replace itself or destroy the window.
    const PeerWindow::Handler handler = window->handler;
    int64_t result = 0;
    try {
        if (handler)
            result = handler(request.message, request.wParam, request.lParam);
    } catch (...) {
        // The sender must not wait for an answer that never comes.
        Reply(*window, connection, 0);
        throw;
    }
    Reply(*window, connection, result);
    return Served::One;
}

// Serves the request waiting on the connection. With `keepServing` (from the event loop) it
// then serves the sender's following requests as well, as long as they keep coming within
// kSpinMicros, for at most kServeBatchMillis: without falling asleep between them.
void ServeConnection(const std::shared_ptr<WindowState>& window,
                     const std::shared_ptr<Connection>& connection, int& served, bool keepServing) {
    using std::chrono::steady_clock;
    if (ServeOne(window, connection, served) != Served::One || !keepServing)
        return;
    // Two limits apply: a quiet gap of 200 microseconds ends the batch, and so do 10 milliseconds
    // in total. If a request is answered at 0 and the next one at 150, the quiet limit moves from
    // 200 to 350 microseconds.
    const auto batchEnd = steady_clock::now() + std::chrono::milliseconds(kServeBatchMillis);
    auto spinEnd = steady_clock::now() + std::chrono::microseconds(kSpinMicros);
    for (;;) {
        const Served one = ServeOne(window, connection, served);
        if (one == Served::Gone)
            return;
        // Read after the handler has returned, so a slow handler does not use up the time allowed
        // for the sender's next request, though it does count against the batch.
        const auto now = steady_clock::now();
        if (one == Served::One)
            spinEnd = now + std::chrono::microseconds(kSpinMicros);
        if (now >= spinEnd || now >= batchEnd)
            return;
    }
}

} // namespace

void AddOwnWindow(const std::shared_ptr<WindowState>& window) {
    t_windows.push_back(window);
}

void CloseOwnWindow(const std::shared_ptr<WindowState>& window) {
    if (window->closed)
        return;
    // Set first: a second call returns at once, and a handler still running for this window sends
    // no reply.
    window->closed = true;
    // The description goes before the socket, so that a listing stops showing the window before
    // its address disappears.
    std::remove(window->published.infoPath.c_str());
    DropNotifier(window->listenNotifier);
    if (window->listenFd >= 0) {
        close(window->listenFd);
        window->listenFd = -1;
        std::remove(window->published.socketPath.c_str());
    }
    // Senders that wait on this window get their answer "gone" now.
    while (!window->connections.empty())
        CloseConnection(*window, window->connections.back());
    t_windows.erase(std::remove(t_windows.begin(), t_windows.end(), window), t_windows.end());
}

std::shared_ptr<WindowState> FindOwnWindow(const std::string& address) {
    for (const auto& window : t_windows) {
        if (!window->closed && window->published.socketPath == address)
            return window;
    }
    return nullptr;
}

// The listening socket must already be open. Only connections accepted after this call get a
// notifier of their own.
void WatchWithQt(const std::shared_ptr<WindowState>& window) {
    window->useQt = true;
    window->listenNotifier = new QSocketNotifier(window->listenFd, QSocketNotifier::Read);
    std::weak_ptr<WindowState> weak = window;
    QObject::connect(window->listenNotifier, &QSocketNotifier::activated, [weak]() {
        if (const auto w = weak.lock())
            AcceptPending(w);
    });
}

WaitResult WaitAndServe(int timeoutMs, int replyFd, int& served) {
    struct Source {
        std::shared_ptr<WindowState> window;
        std::shared_ptr<Connection> connection; // none: the window's listening socket
    };
    // The two lists run in parallel, shifted by one when there is a reply descriptor. With one
    // window and two idle connections, fds then has four entries and sources three, and sources[0]
    // belongs to fds[1]. The shared pointers in sources keep the objects valid while handlers
    // change the windows' own lists.
    std::vector<pollfd> fds;
    std::vector<Source> sources;
    if (replyFd >= 0)
        fds.push_back({replyFd, POLLIN, 0});
    for (const auto& window : t_windows) {
        if (window->closed)
            continue;
        fds.push_back({window->listenFd, POLLIN, 0});
        sources.push_back({window, nullptr});
        for (const auto& connection : window->connections) {
            if (connection->busy || connection->fd < 0)
                continue;
            fds.push_back({connection->fd, POLLIN, 0});
            sources.push_back({window, connection});
        }
    }
    const int ready = poll(fds.data(), fds.size(), timeoutMs < 0 ? -1 : timeoutMs);
    if (ready == 0)
        return WaitResult::TimedOut;
    if (ready < 0)
        return WaitResult::Served; // a signal: the caller looks again
    const size_t first = replyFd >= 0 ? 1 : 0;
    // The reply goes first, and requests that are also waiting stay in their sockets for the next
    // call. Any event counts, so a hang-up of the other end is reported as Reply too.
    if (replyFd >= 0 && fds[0].revents != 0)
        return WaitResult::Reply;
    for (size_t i = 0; i < sources.size(); ++i) {
        if (fds[first + i].revents == 0)
            continue;
        const Source& source = sources[i];
        // At most one request per connection in each call, so the caller soon gets to look for its
        // reply again. A connection accepted here is first polled in the next call, so Served can
        // be returned with the count unchanged.
        if (source.connection)
            ServeConnection(source.window, source.connection, served, false);
        else
            AcceptPending(source.window);
    }
    return WaitResult::Served;
}

} // namespace platform::peer
