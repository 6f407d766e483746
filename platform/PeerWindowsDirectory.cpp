/*
 * Keeps the list of published windows as one small text file per window in the runtime directory.
 * PeerWindow takes a fresh path from NewWindowPath for its socket, adds the suffix for the
 * description, and WriteDescription stores class, caption and stamp there as three lines.
 * ListPublished reads them back and derives the socket path from the file name. Whether an owner
 * still answers is not checked here; FindPeerWindow does so by connecting.
 */
#include "platform/PeerWindowsDirectory.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace platform::peer {

namespace {

// Must match the suffix PeerWindow appends to the socket path; ListPublished cuts off its four
// characters again.
constexpr char kSuffix[] = ".win";

// Class names and captions may hold any byte, line ends included: they are stored in hex.
std::string ToHex(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The unsigned type keeps bytes from 0x80 up from giving a negative index.
    for (const unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Accepts just what ToHex writes, lower-case digits in pairs: "41" gives 4 * 16 + 1 = 65, "A". On
// failure the text may hold the part decoded so far.
bool FromHex(const std::string& hex, std::string& text) {
    if (hex.size() % 2 != 0)
        return false;
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    text.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = value(hex[i]), low = value(hex[i + 1]);
        if (high < 0 || low < 0)
            return false;
        text += static_cast<char>(high * 16 + low);
    }
    return true;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

std::string NewWindowPath(const std::string& runtimeDir) {
    // The process number separates processes, the atomic counter the windows of all threads within
    // one.
    static std::atomic<uint64_t> counter{0};
    return runtimeDir + "/w-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

bool WriteDescription(const PublishedWindow& window) {
    // This name ends in ".new", so ListPublished skips it; the rename then shows readers a
    // complete description at once.
    const std::string scratch = window.infoPath + ".new";
    {
        std::ofstream out(scratch, std::ios::binary | std::ios::trunc);
        out << ToHex(window.className) << '\n'
            << ToHex(window.caption) << '\n'
            << window.stamp << '\n';
        // Flushing brings a write error to light before the rename.
        out.flush();
        if (!out) {
            std::remove(scratch.c_str());
            return false;
        }
    }
    if (std::rename(scratch.c_str(), window.infoPath.c_str()) != 0) {
        std::remove(scratch.c_str());
        return false;
    }
    return true;
}

std::vector<PublishedWindow> ListPublished(const std::string& runtimeDir) {
    std::vector<PublishedWindow> found;
    DIR* dir = opendir(runtimeDir.c_str());
    if (dir == nullptr)
        return found;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.rfind("w-", 0) != 0 || !EndsWith(name, kSuffix))
            continue;
        PublishedWindow window;
        window.infoPath = runtimeDir + "/" + name;
        window.socketPath = window.infoPath.substr(0, window.infoPath.size() - 4);
        std::ifstream in(window.infoPath, std::ios::binary);
        std::string cls, caption, stamp;
        if (!std::getline(in, cls) || !std::getline(in, caption) || !std::getline(in, stamp))
            continue;
        if (!FromHex(cls, window.className) || !FromHex(caption, window.caption))
            continue;
        std::istringstream(stamp) >> window.stamp;
        found.push_back(std::move(window));
    }
    closedir(dir);
    // Newest first, which lets FindPeerWindow stop at its first live match; equal stamps fall back
    // to the path, so the order does not depend on readdir.
    std::sort(found.begin(), found.end(), [](const PublishedWindow& a, const PublishedWindow& b) {
        return a.stamp != b.stamp ? a.stamp > b.stamp : a.socketPath > b.socketPath;
    });
    return found;
}

} // namespace platform::peer
