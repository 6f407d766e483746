#pragma once

#include <cstdint>
#include <string>

namespace platform::peer {

// One message on the wire, and its answer. Both ends are processes of this machine.
struct RequestFrame {
    uint32_t magic;
    uint32_t message;
    uint64_t wParam;
    int64_t lParam;
};
struct ReplyFrame {
    uint32_t magic;
    uint32_t reserved;
    int64_t result;
};
inline constexpr uint32_t kRequestMagic = 0x51505752; // "RWPQ"
inline constexpr uint32_t kReplyMagic = 0x51505741;   // "AWPQ"

// A listening socket at `path` (non-blocking, close-on-exec); -1 on failure.
int ListenAt(const std::string& path);
// A connected, blocking socket to `path`; -1 on failure with errno kept.
int ConnectTo(const std::string& path);
// Accepts one pending connection (non-blocking); -1 when none.
int AcceptOne(int listenFd);
// True when the process at the other end of `fd` runs as this user.
bool SameUser(int fd);

// Whole packets, restarted on signals. Receive returns the byte count, 0 at the other end's
// close, -1 on failure (errno EAGAIN when nothing waits and `wait` is false).
bool SendPacket(int fd, const void* data, size_t size);
long ReceivePacket(int fd, void* data, size_t size, bool wait);

} // namespace platform::peer
