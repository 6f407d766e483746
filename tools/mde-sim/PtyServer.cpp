/*
 * Runs a single-threaded event loop that joins the receiver's bytes on a pseudo-terminal to the
 * simulated device and its timed actions. Bytes read from the master go one by one into the
 * device's Receive; what the device sends comes back through Write, and what it wants done later
 * waits in timers_ until Run finds it due. Timers, limits and trace lines share a millisecond
 * clock that starts at construction. The signal handler sets a process-wide flag that makes Run
 * and Linger return normally, so the destructor can still remove the link.
 */
#include "PtyServer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace mde {

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void RequestStop(int) {
    stopRequested = 1;
}

int64_t SteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::runtime_error SystemError(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

} // namespace

PtyServer::PtyServer(const std::string& linkPath, const std::string& tracePath)
    : link_(linkPath), start_(SteadyMs()) {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0)
        throw SystemError("openpty");
    // Raw mode keeps the terminal layer from acting on protocol bytes: ETX (03) would otherwise
    // count as Ctrl-C, XON and XOFF as flow control, and the device's output would be echoed back
    // to it.
    termios raw{};
    if (tcgetattr(slave_, &raw) == 0) {
        cfmakeraw(&raw);
        tcsetattr(slave_, TCSANOW, &raw);
    }
    // Lets Write see a full buffer as EAGAIN and give up after a while instead of blocking for
    // good.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    terminal_ = ttyname(slave_) != nullptr ? ttyname(slave_) : "";

    // Only a link of an earlier run is replaced, never a file.
    struct stat st {};
    if (lstat(link_.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            // A constructor that throws gets no destructor call, so each failure from here on
            // closes the descriptors itself.
            close(master_);
            close(slave_);
            throw std::runtime_error(link_ + " exists and is no symbolic link");
        }
        unlink(link_.c_str());
    }
    if (symlink(terminal_.c_str(), link_.c_str()) != 0) {
        // The message is built before the close calls, which may overwrite errno.
        const std::runtime_error error = SystemError("symlink " + link_);
        close(master_);
        close(slave_);
        throw error;
    }
    if (!tracePath.empty()) {
        trace_ = std::fopen(tracePath.c_str(), "w");
        if (trace_ == nullptr) {
            const std::runtime_error error = SystemError("trace " + tracePath);
            unlink(link_.c_str());
            close(master_);
            close(slave_);
            throw error;
        }
    }

    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

PtyServer::~PtyServer() {
    unlink(link_.c_str());
    if (trace_ != nullptr)
        std::fclose(trace_);
    close(master_);
    close(slave_);
}

int64_t PtyServer::Now() const {
    return SteadyMs() - start_;
}

void PtyServer::After(int ms, std::function<void()> action) {
    // The sequence number keeps actions due in the same millisecond apart and in order: two
    // After(2, ...) calls at time 100 get the keys (102, 0) and (102, 1). With the time alone as
    // key, emplace would drop the second.
    timers_.emplace(std::make_pair(Now() + ms, sequence_++), std::move(action));
}

void PtyServer::Trace(const char* direction, const std::string& bytes) {
    if (trace_ == nullptr)
        return;
    std::fprintf(trace_, "%8lld %s", static_cast<long long>(Now()), direction);
    for (char c : bytes)
        std::fprintf(trace_, " %02X", static_cast<unsigned char>(c));
    std::fputc('\n', trace_);
    std::fflush(trace_);
}

void PtyServer::Write(const std::string& bytes) {
    Trace("D>R", bytes);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A receiver that reads nothing for a second loses the rest, as on a real line.
        pollfd out{master_, POLLOUT, 0};
        if (n < 0 && errno == EAGAIN && poll(&out, 1, 1000) > 0)
            continue;
        Trace("D>R dropped", bytes.substr(done));
        return;
    }
}

bool PtyServer::Run(MdeDevice& device, int limitMs) {
    const int64_t until = limitMs > 0 ? Now() + limitMs : -1;
    char buffer[4096];
    for (;;) {
        while (!timers_.empty() && timers_.begin()->first.first <= Now()) {
            // Moved out and erased before the call, because the action may itself call After and
            // change the map.
            std::function<void()> action = std::move(timers_.begin()->second);
            timers_.erase(timers_.begin());
            action();
        }
        if (device.Finished())
            return true;
        if (stopRequested || (until >= 0 && Now() >= until))
            return false;
        // Waits a second at most, so a signal that lands just before poll is still noticed soon.
        // With a timer due in 2 ms and 500 ms left to the limit, the wait becomes 2.
        int64_t wait = 1000;
        if (!timers_.empty())
            wait = std::min<int64_t>(wait, timers_.begin()->first.first - Now());
        if (until >= 0)
            wait = std::min<int64_t>(wait, until - Now());
        pollfd in{master_, POLLIN, 0};
        // An overdue timer makes the wait negative, which poll would take as no timeout at all.
        const int ready = poll(&in, 1, static_cast<int>(std::max<int64_t>(wait, 0)));
        if (ready <= 0 || (in.revents & POLLIN) == 0) {
            // A hang-up without data cannot happen while the slave stays open; still no spin.
            if (ready > 0)
                usleep(10000);
            continue;
        }
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0)
            continue;
        const std::string bytes(buffer, static_cast<size_t>(n));
        Trace("R>D", bytes);
        for (char c : bytes)
            device.Receive(static_cast<unsigned char>(c));
    }
}

void PtyServer::Linger(int ms) {
    // Timers are not run here and the bytes go to the trace alone, so the device stays silent
    // while the line is up.
    const int64_t until = Now() + ms;
    char buffer[4096];
    while (!stopRequested && Now() < until) {
        pollfd in{master_, POLLIN, 0};
        const int ready = poll(&in, 1, static_cast<int>(std::min<int64_t>(until - Now(), 1000)));
        if (ready > 0 && (in.revents & POLLIN) != 0) {
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0)
                Trace("R>D", std::string(buffer, static_cast<size_t>(n)));
        } else if (ready > 0) {
            usleep(10000);
        }
    }
}

} // namespace mde
