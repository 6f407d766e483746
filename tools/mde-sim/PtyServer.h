#pragma once

#include "MdeDevice.h"

#include <cstdio>
#include <functional>
#include <map>
#include <string>

namespace mde {

// Serves a device on a pseudo-terminal in raw mode: a symbolic link at `linkPath` names the
// terminal the receiver opens; `tracePath` (optional) gets one line per chunk in each direction.
class PtyServer : public DeviceHost {
public:
    PtyServer(const std::string& linkPath, const std::string& tracePath);
    ~PtyServer() override;
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    const std::string& TerminalName() const { return terminal_; }

    void Write(const std::string& bytes) override;
    void After(int ms, std::function<void()> action) override;
    int64_t Now() const override;

    // Serves until the device has finished, `limitMs` (0: no limit) has passed or a signal asked
    // to stop; true when the device finished.
    bool Run(MdeDevice& device, int limitMs);
    // Keeps the line up for `ms` more (or until a stop signal), reading and dropping what comes.
    void Linger(int ms);

private:
    void Trace(const char* direction, const std::string& bytes);

    int master_ = -1;
    int slave_ = -1; // kept open, so the line never hangs up between the receiver's opens
    std::string terminal_;
    std::string link_;
    std::FILE* trace_ = nullptr;
    int64_t start_ = 0;
    uint64_t sequence_ = 0;
    std::map<std::pair<int64_t, uint64_t>, std::function<void()>> timers_;
};

} // namespace mde
