#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::peer {

// A window as published in the runtime directory: a socket "w-<pid>-<n>" and beside it the
// description "w-<pid>-<n>.win" with its class, caption and time of publication.
struct PublishedWindow {
    std::string socketPath;
    std::string infoPath;
    std::string className;
    std::string caption;
    uint64_t stamp = 0;
};

// A socket path for a new window of this process.
std::string NewWindowPath(const std::string& runtimeDir);
// Writes the description at once as a whole (a reader never sees half of it).
bool WriteDescription(const PublishedWindow& window);
// Every description in `runtimeDir`, the most recently published first.
std::vector<PublishedWindow> ListPublished(const std::string& runtimeDir);

} // namespace platform::peer
