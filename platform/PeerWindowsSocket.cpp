/*
 * Wraps the local packet sockets that carry requests and replies: listening, connecting,
 * accepting, checking the peer's user, and sending or receiving one packet. SOCK_SEQPACKET keeps
 * message boundaries, so one send matches one receive and no length prefix is needed.
 */
#include "platform/PeerWindowsSocket.h"

#include "platform/Paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform::peer {

namespace {

// A socket address for `path`. Paths longer than a socket address holds (deep temporary
// directories) are reached through the folder's descriptor, which needs no length.
class Address {
public:
    explicit Address(const std::string& path) {
        std::memset(&addr_, 0, sizeof addr_);
        addr_.sun_family = AF_UNIX;
        std::string usable = path;
        // The terminating zero needs room as well: with the 108 bytes Linux provides, a path of
        // 107 characters fits and one of 108 takes the detour.
        if (usable.size() >= sizeof addr_.sun_path) {
            dirFd_ = open(paths::DirectoryPart(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (dirFd_ < 0)
                return;
            usable = "/proc/self/fd/" + std::to_string(dirFd_) + "/" + paths::FileNamePart(path);
            if (usable.size() >= sizeof addr_.sun_path)
                return;
        }
        std::memcpy(addr_.sun_path, usable.c_str(), usable.size() + 1);
        valid_ = true;
    }
    // The short path leads through this descriptor, so the Address must live until bind or connect
    // has finished.
    ~Address() {
        if (dirFd_ >= 0)
            close(dirFd_);
    }
    Address(const Address&) = delete;
    Address& operator=(const Address&) = delete;

    bool valid() const { return valid_; }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&addr_); }
    socklen_t size() const { return sizeof addr_; }

private:
    sockaddr_un addr_;
    int dirFd_ = -1;
    bool valid_ = false;
};

} // namespace

int ListenAt(const std::string& path) {
    Address address(path);
    if (!address.valid())
        return -1;
    // Non-blocking, so that accepting in a loop ends when the queue is empty instead of hanging.
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (bind(fd, address.get(), address.size()) != 0 || listen(fd, 64) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int ConnectTo(const std::string& path) {
    Address address(path);
    if (!address.valid()) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int result;
    do {
        result = connect(fd, address.get(), address.size());
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // close() may overwrite errno, and the caller needs the reason connect failed.
        const int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

int AcceptOne(int listenFd) {
    int fd;
    do {
        // On Linux an accepted socket does not inherit these flags from the listening one, so they
        // are set here.
        fd = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Compares the user the kernel recorded for the peer with this process's effective user. If the
// query fails, the peer counts as a stranger.
bool SameUser(int fd) {
    ucred cred{};
    socklen_t size = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof cred)
        return false;
    return cred.uid == geteuid();
}

bool SendPacket(int fd, const void* data, size_t size) {
    ssize_t n;
    do {
        // Without MSG_NOSIGNAL, sending to a closed peer would raise SIGPIPE and by default end
        // the process; this way it just returns false.
        n = send(fd, data, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(size);
}

long ReceivePacket(int fd, void* data, size_t size, bool wait) {
    ssize_t n;
    do {
        // MSG_DONTWAIT makes this one call non-blocking even on a blocking socket. With `wait`
        // set, the socket's own mode decides.
        n = recv(fd, data, size, wait ? 0 : MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    return static_cast<long>(n);
}

} // namespace platform::peer
