#pragma once

#include "platform/PeerWindows.h"
#include "receiver/common/BridgeLink.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

struct ReceiverContext;

// The receiving program's side of the device bridge: the main window's endpoint for the bridge's
// status message, the bridge process this program started, and asking it to end. The main window
// owns one and hangs it into its ReceiverContext.
class BridgeClient : public BridgeLink {
public:
    // The bridge's status codes (wParam of the status message; lParam is the percentage of a
    // progress report).
    static constexpr int STATUS_PROGRESS = 0;
    static constexpr int STATUS_DONE = 1;
    static constexpr int STATUS_CONNECTED = 2;
    static constexpr int STATUS_NOT_CONNECTED = 3;
    static constexpr int STATUS_ERROR = 4;

    explicit BridgeClient(ReceiverContext& ctx);
    // A bridge of ours still running is ended, so none is left behind.
    ~BridgeClient() override;
    BridgeClient(const BridgeClient&) = delete;
    BridgeClient& operator=(const BridgeClient&) = delete;

    // The main form's create event: the message number and the form's own window procedure.
    void FormCreate();
    // Bridge mode, end of the settings load: ends a bridge of ours that still runs (at the first
    // start also one an earlier run of the program left behind), keeps the temp file's data
    // that were not stored and removes the file, starts a new bridge, BridgeStatus := 0 and
    // NewWindowProc handles the messages. A bridge that cannot be started (or a temp file whose
    // data cannot be kept) is shown as a port that cannot be opened.
    void StartBridge() override;
    // Serial mode, end of the settings load: the form's own window procedure is back, so status
    // messages (of an old bridge) are no longer handled.
    void RestoreWindowProc() override;
    // Asks the bridge window until it is gone and the bridge of ours has ended; after the close
    // limit it gives up and ends the bridge process of ours.
    void CloseBridge() override;
    // The bridge of ours started last is no longer running (its process number, if taken again,
    // names a process started since), it sent no final status, and nobody asked it to end.
    bool EndedWithoutStatus() override;
    // The main window's procedure in bridge mode.
    int64_t NewWindowProc(platform::PeerMessage message, uint64_t wParam, int64_t lParam);

    platform::PeerMessage BridgeMessage() const { return bridgeMessage_; }
    // The main window's endpoint; empty until the first bridge start has published it.
    platform::PeerWindowHandle WindowHandle() const;
    // The process of the bridge started last, while it is ours to end.
    std::optional<int64_t> BridgePid() const { return pid_; }
    void SetCloseLimit(int ms) { closeLimitMs_ = ms; }

private:
    bool PublishWindow();
    bool OwnBridgeRunning() const;
    void ReportFailedStart();
    // The bridge started last is noted in the runtime directory; the next run of the program
    // takes one still running as its own.
    void AdoptEarlierRunsBridge();
    void NoteBridgeForLaterRuns();

    ReceiverContext& ctx_;
    platform::PeerMessage bridgeMessage_ = 0;
    platform::PeerWindow::Handler savedWindowProc_;
    std::unique_ptr<platform::PeerWindow> window_;
    std::optional<int64_t> pid_;
    // The start time of the process pid_ named when it was ours; nothing when it had ended then.
    std::optional<uint64_t> pidStart_;
    // The bridge started last owes a final status.
    bool watching_ = false;
    int closeLimitMs_ = 5000;
    bool earlierRunLooked_ = false;
    QString receivingText_;
    QString shownCounter_;
};
