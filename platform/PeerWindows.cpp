#include "platform/PeerWindows.h"

#include "platform/Paths.h"
#include "platform/PeerWindowsServer.h"
#include "platform/PeerWindowsSocket.h"
#include "platform/Process.h"

#include <QAbstractEventDispatcher>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <poll.h>
#include <time.h>
#include <unistd.h>

namespace platform {

namespace {

uint64_t PublicationStamp() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

// The sending side: one channel per sending thread and target, so that threads never share
// a lock (or an answer) on the way to a window.
struct Channel {
    int fd = -1;
    bool inUse = false;
};

class ChannelCache {
public:
    ~ChannelCache() {
        for (auto& [address, channel] : channels_) {
            if (channel.fd >= 0)
                close(channel.fd);
        }
    }
    Channel& For(const std::string& address) { return channels_[address]; }
    void Forget(const std::string& address) { channels_.erase(address); }
    // Closes the idle channels whose window has gone (its process ended, or it closed the
    // connection): a program that talks to one short-lived peer after another would otherwise
    // keep a descriptor for every peer it ever reached.
    void DropHungUp() {
        for (auto it = channels_.begin(); it != channels_.end();) {
            Channel& channel = it->second;
            pollfd idle{channel.fd, POLLIN, 0};
            // An idle channel has nothing to read: anything there is a hang-up or a stray answer.
            if (!channel.inUse && channel.fd >= 0 && poll(&idle, 1, 0) > 0) {
                close(channel.fd);
                it = channels_.erase(it);
            } else {
                ++it;
            }
        }
    }

private:
    std::map<std::string, Channel> channels_;
};

thread_local ChannelCache t_channels;

int Connect(const std::string& address) {
    const int fd = peer::ConnectTo(address);
    if (fd < 0)
        return -1;
    if (!peer::SameUser(fd)) {
        close(fd);
        return -1;
    }
    return fd;
}

enum class Take { Nothing, Reply, Failed };

// Takes the answer waiting on `fd`, if one does.
Take TakeReply(int fd, int64_t& result) {
    char buffer[sizeof(peer::ReplyFrame) + 1];
    const long n = peer::ReceivePacket(fd, buffer, sizeof buffer, false);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return Take::Nothing;
    peer::ReplyFrame reply{};
    if (n != static_cast<long>(sizeof reply))
        return Take::Failed;
    std::memcpy(&reply, buffer, sizeof reply);
    if (reply.magic != peer::kReplyMagic)
        return Take::Failed;
    result = reply.result;
    return Take::Reply;
}

// Waits for the answer on `fd`, handling what arrives for this thread's own windows meanwhile;
// nothing once `timeoutMs` (< 0: without limit) have passed without it.
std::optional<int64_t> AwaitReply(int fd, int timeoutMs) {
    using std::chrono::steady_clock;
    const auto start = steady_clock::now();
    const auto deadline = start + std::chrono::milliseconds(timeoutMs);
    int64_t result = 0;
    // A peer that answers within microseconds is waited for awake: falling asleep and being
    // woken again costs more than the whole exchange (see peer::kSpinMicros).
    const auto spinEnd = start + std::chrono::microseconds(peer::kSpinMicros);
    do {
        const Take taken = TakeReply(fd, result);
        if (taken == Take::Reply)
            return result;
        if (taken == Take::Failed)
            return std::nullopt;
    } while (steady_clock::now() < spinEnd && (timeoutMs < 0 || steady_clock::now() < deadline));
    for (;;) {
        int rest = -1;
        if (timeoutMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - steady_clock::now());
            rest = static_cast<int>(std::max<int64_t>(0, left.count()));
        }
        int served = 0;
        const peer::WaitResult waited = peer::WaitAndServe(rest, fd, served);
        if (waited == peer::WaitResult::TimedOut)
            return std::nullopt;
        if (waited != peer::WaitResult::Reply)
            continue;
        const Take taken = TakeReply(fd, result);
        if (taken == Take::Nothing)
            continue;
        if (taken == Take::Failed)
            return std::nullopt;
        return result;
    }
}

} // namespace

PeerMessage RegisterPeerMessage(const std::string& name) {
    // FNV-1a over the upper-cased name: stable across processes and runs.
    uint32_t hash = 2166136261u;
    for (const unsigned char c : paths::AsciiUpper(name)) {
        hash ^= c;
        hash *= 16777619u;
    }
    return 0xC000u + hash % 0x4000u;
}

PeerWindow::PeerWindow(const std::string& className, const std::string& caption, Handler handler)
    : state_(std::make_shared<peer::WindowState>()) {
    state_->handler = std::move(handler);
    peer::PublishedWindow& published = state_->published;
    published.className = className;
    published.caption = caption;
    published.stamp = PublicationStamp();
    const std::string runtimeDir = RuntimeDir();
    // Without the one runtime directory of this user no peer could find the window.
    if (runtimeDir.empty())
        return;
    published.socketPath = peer::NewWindowPath(runtimeDir);
    published.infoPath = published.socketPath + ".win";
    // A leftover of an earlier process with this process's number.
    std::remove(published.socketPath.c_str());
    state_->listenFd = peer::ListenAt(published.socketPath);
    if (state_->listenFd < 0)
        return;
    if (!peer::WriteDescription(published)) {
        close(state_->listenFd);
        state_->listenFd = -1;
        std::remove(published.socketPath.c_str());
        return;
    }
    peer::AddOwnWindow(state_);
    if (QAbstractEventDispatcher::instance() != nullptr)
        peer::WatchWithQt(state_);
}

PeerWindow::~PeerWindow() {
    if (state_->listenFd >= 0)
        peer::CloseOwnWindow(state_);
}

bool PeerWindow::Published() const {
    return state_->listenFd >= 0 && !state_->closed;
}

PeerWindowHandle PeerWindow::Handle() const {
    return Published() ? PeerWindowHandle{state_->published.socketPath} : PeerWindowHandle{};
}

void PeerWindow::SetHandler(Handler handler) {
    state_->handler = std::move(handler);
}

PeerWindowHandle FindPeerWindow(const std::optional<std::string>& className,
                                const std::optional<std::string>& caption) {
    const std::string runtimeDir = RuntimeDir();
    if (runtimeDir.empty())
        return {};
    for (const peer::PublishedWindow& window : peer::ListPublished(runtimeDir)) {
        if (className && !paths::EqualsIgnoreCase(*className, window.className))
            continue;
        if (caption && !paths::EqualsIgnoreCase(*caption, window.caption))
            continue;
        // Only a window that answers counts; what a vanished process left behind is removed.
        const int fd = peer::ConnectTo(window.socketPath);
        if (fd < 0) {
            if (errno == ECONNREFUSED || errno == ENOENT) {
                std::remove(window.infoPath.c_str());
                std::remove(window.socketPath.c_str());
            }
            continue;
        }
        const bool sameUser = peer::SameUser(fd);
        close(fd);
        if (sameUser)
            return {window.socketPath};
    }
    return {};
}

bool PeerWindowAlive(const PeerWindowHandle& window) {
    if (!window)
        return false;
    if (peer::FindOwnWindow(window.address))
        return true;
    const int fd = Connect(window.address);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

std::optional<int64_t> SendPeerMessage(const PeerWindowHandle& target, PeerMessage message,
                                       uint64_t wParam, int64_t lParam) {
    return SendPeerMessage(target, message, wParam, lParam, -1);
}

std::optional<int64_t> SendPeerMessage(const PeerWindowHandle& target, PeerMessage message,
                                       uint64_t wParam, int64_t lParam, int timeoutMs) {
    if (!target)
        return std::nullopt;
    if (const auto own = peer::FindOwnWindow(target.address)) {
        const PeerWindow::Handler handler = own->handler;
        return handler ? handler(message, wParam, lParam) : 0;
    }

    t_channels.DropHungUp();
    // A send made while this thread's earlier send to the same window still waits (from a
    // handler run inside that wait) needs a channel of its own, or the answers would cross.
    Channel spare;
    Channel* channel = &t_channels.For(target.address);
    const bool cached = !channel->inUse;
    if (!cached)
        channel = &spare;
    if (channel->fd < 0)
        channel->fd = Connect(target.address);
    if (channel->fd < 0) {
        if (cached)
            t_channels.Forget(target.address);
        return std::nullopt;
    }

    channel->inUse = true;
    const peer::RequestFrame request{peer::kRequestMagic, message, wParam, lParam};
    std::optional<int64_t> result;
    if (peer::SendPacket(channel->fd, &request, sizeof request))
        result = AwaitReply(channel->fd, timeoutMs);
    channel->inUse = false;
    if (!result || !cached) {
        close(channel->fd);
        channel->fd = -1;
        if (cached)
            t_channels.Forget(target.address);
    }
    return result;
}

int ServePeerMessages(int maxMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
    int served = 0;
    for (;;) {
        int rest = -1;
        if (maxMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            rest = static_cast<int>(std::max<int64_t>(0, left.count()));
        }
        if (peer::WaitAndServe(rest, -1, served) == peer::WaitResult::TimedOut || served > 0)
            return served;
        if (maxMs >= 0 && rest == 0)
            return served;
    }
}

} // namespace platform
