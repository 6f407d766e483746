/*
 * Gives the bridge tests their file helpers, a thread-safe record of status reports and a fixture
 * that runs bridge code without a real peer. The fixture fills a BridgeContext with hooks that
 * note each call in its members, and a test reads those members afterwards. Through onStatus_,
 * onWait_ and peerThere_ a test can step in at a chosen report or wait, for instance to let the
 * peer vanish.
 */
#pragma once

#include "bridge/BridgeContext.h"

#include <QTemporaryDir>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace bridgetest {

namespace fs = std::filesystem;

// Creates missing parent folders and replaces old content. The stream is a temporary, so the file
// is closed before the function returns.
inline void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string, so a test that must tell missing from
// empty has to ask fs::exists as well.
inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Bytes that differ from file to file and position to position.
inline std::string Pattern(size_t size, char seed) {
    std::string bytes(size, '\0');
    // The i / 251 term breaks the 256-byte period of i * 7: with seed 'A', byte 0 is 'A' but byte
    // 256 is 'B', so blocks that were swapped or written twice show up.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(seed + i * 7 + i / 251);
    return bytes;
}

// The statuses a peer received, written compactly: "P33" progress 33 %, "DONE", "ERROR",
// "C" connected, "NC" not connected. Safe to fill from any thread.
class StatusLog {
public:
    void Add(int status, int64_t lParam) {
        std::lock_guard lock(mutex_);
        entries_.emplace_back(status, lParam);
    }
    // Returns a copy, so Trace and Has walk it without holding the lock. They must not take the
    // lock themselves, since std::mutex cannot be locked twice by one thread.
    std::vector<std::pair<int, int64_t>> Entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    std::string Trace() const {
        std::string out;
        for (const auto& [status, lParam] : Entries()) {
            if (!out.empty())
                out += ' ';
            switch (status) {
            case bridge::STATUS_PROGRESS:
                out += "P" + std::to_string(lParam);
                break;
            case bridge::STATUS_DONE:
                out += "DONE";
                break;
            case bridge::STATUS_CONNECTED:
                out += "C";
                break;
            case bridge::STATUS_NOT_CONNECTED:
                out += "NC";
                break;
            case bridge::STATUS_ERROR:
                out += "ERROR";
                break;
            default:
                // An unknown status stays visible as "?" and its number, so that a comparison of
                // traces fails on it.
                out += "?" + std::to_string(status);
            }
        }
        return out;
    }
    bool Has(int status) const {
        for (const auto& entry : Entries()) {
            if (entry.first == status)
                return true;
        }
        return false;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<int, int64_t>> entries_;
};

// A connected bridge with a device root in a temporary folder; statuses, boxes and waits are
// recorded instead of reaching a peer, a screen or the clock.
class WorkerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp_.isValid());
        fs::create_directories(exportDir_);
        fs::create_directories(importDir_);
        ctx_->api = std::make_shared<platform::RemoteApi>(root_.string());
        ASSERT_EQ(ctx_->api->CeRapiInit(), platform::S_OK);
        // The connected state is set by hand, as no connect step runs here.
        ctx_->g_bConnected = true;
        ctx_->g_pTransferThread = true;
        ctx_->g_hPeerWnd = {"test-peer"};
        ctx_->g_szReceiveFile = local_.string();
        // The status is noted before onStatus_ runs, and peerThere_ is read after it, so a hook
        // that clears peerThere_ makes this same send report the peer as gone.
        ctx_->sendStatus = [this](int status, int64_t lParam) {
            statuses_.Add(status, lParam);
            if (onStatus_)
                onStatus_(status, lParam);
            return peerThere_.load();
        };
        ctx_->peerAlive = [this] { return peerThere_.load(); };
        ctx_->requestEnd = [this] { ++endRequests_; };
        // Boxes and waits go into plain vectors without a lock, so a test may read them only when
        // no other thread can still add to them.
        ctx_->showBox = [this](const std::string& text) { boxes_.push_back(text); };
        // Returns without sleeping. The wait is counted first, so onWait_ gets 1 for the first
        // one.
        ctx_->wait = [this](int ms) {
            waits_.push_back(ms);
            if (onWait_)
                onWait_(waits_.size());
        };
    }

    QTemporaryDir temp_;
    // The paths are built from the members above them, so the order of declaration matters.
    fs::path base_ = temp_.path().toStdString();
    fs::path root_ = base_ / "device";
    fs::path exportDir_ = root_ / "Export";
    fs::path importDir_ = root_ / "Import";
    fs::path local_ = base_ / "quorrin.$$$";
    std::shared_ptr<bridge::BridgeContext> ctx_ = std::make_shared<bridge::BridgeContext>();
    StatusLog statuses_;
    std::vector<std::string> boxes_;
    std::vector<int> waits_;
    std::function<void(size_t waitNumber)> onWait_;
    // Runs in each status send, after it was noted.
    std::function<void(int status, int64_t lParam)> onStatus_;
    // Whether the peer window still answers.
    std::atomic<bool> peerThere_{true};
    std::atomic<int> endRequests_{0};
};

} // namespace bridgetest
