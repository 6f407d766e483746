#include "receiver/link/BridgeClient.h"

#include "platform/EventPump.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "receiver/common/ReceiverContext.h"
#include "receiver/common/ResStr.h"
#include "receiver/storing/ReceiveTempFile.h"

#include <cstdio>
#include <fstream>

namespace {

const char kMessageName[] = "WM_TESSALY_MESSAGE";
const char kWindowClass[] = "TRecForm";
const char kWindowCaption[] = "Quorrin32";
const char kBridgeCaption[] = "Tessaly Server";
const char kBridgeProgram[] = "Brenlo";
// Between two requests to a bridge that is still there (or not yet there).
constexpr int kCloseRetryMs = 20;

} // namespace

BridgeClient::BridgeClient(ReceiverContext& ctx) : ctx_(ctx) {}

BridgeClient::~BridgeClient() {
    if (OwnBridgeRunning())
        platform::EndProcess(*pid_);
}

void BridgeClient::FormCreate() {
    bridgeMessage_ = platform::RegisterPeerMessage(kMessageName);
    // The form itself does nothing with messages from other programs.
    savedWindowProc_ = [](platform::PeerMessage, uint64_t, int64_t) -> int64_t { return 0; };
}

platform::PeerWindowHandle BridgeClient::WindowHandle() const {
    return window_ ? window_->Handle() : platform::PeerWindowHandle{};
}

bool BridgeClient::PublishWindow() {
    // Published at the first bridge start rather than at creation: a second instance, refused
    // after its forms exist, must not show a window that a running bridge could take for its peer.
    if (!window_)
        window_ =
            std::make_unique<platform::PeerWindow>(kWindowClass, kWindowCaption, savedWindowProc_);
    return window_->Published();
}

bool BridgeClient::OwnBridgeRunning() const {
    return pid_ && pidStart_ && platform::ProcessStartTime(*pid_) == pidStart_;
}

bool BridgeClient::EndedWithoutStatus() {
    const int status = ctx_.state.BridgeStatus;
    if (!watching_ || status == STATUS_DONE || status == STATUS_ERROR || OwnBridgeRunning())
        return false;
    watching_ = false;
    return true;
}

void BridgeClient::StartBridge() {
    CycleState& state = ctx_.state;
    // A bridge that an earlier run of this program left behind (it was killed) is ours to end
    // too: it would fetch the handheld's files for a window that is gone.
    if (!earlierRunLooked_) {
        earlierRunLooked_ = true;
        AdoptEarlierRunsBridge();
    }
    // One bridge of ours at a time: one that has not yet shown its window would otherwise
    // fetch the device's files for nobody.
    if (OwnBridgeRunning())
        CloseBridge();
    pid_.reset();
    pidStart_.reset();
    watching_ = false;
    // The new bridge writes the temp file anew. A bridge that finds nothing marked reports done
    // without writing: stored data would be stored a second time, so they go.
    const bool ready = ReadyTempFileForReception(ctx_);
    if (ready)
        std::remove(platform::paths::FromAnsi(ctx_.settings.TempFilePath).c_str());
    // Without our window the bridge's reports reach nobody, while it takes the files off the
    // device all the same.
    if (ready && PublishWindow())
        // The bridge takes the path from its command line, where the system's names are UTF-8.
        pid_ = platform::StartProcess(
            platform::paths::FromAnsi(ctx_.dirs.ProgramDir + "/" + kBridgeProgram),
            {"r", platform::paths::FromAnsi(ctx_.settings.TempFilePath)});
    if (pid_) {
        pidStart_ = platform::ProcessStartTime(*pid_);
        watching_ = true;
        NoteBridgeForLaterRuns();
    } else {
        ReportFailedStart();
    }
    state.BridgeStatus = 0;
    shownCounter_.clear();
    if (window_)
        window_->SetHandler([this](platform::PeerMessage message, uint64_t wParam, int64_t lParam) {
            return NewWindowProc(message, wParam, lParam);
        });
}

namespace {

// Beside the single-instance lock, so only the one running instance reads or writes it, and a
// run started from another environment (another runtime directory) still finds it.
std::string BridgeNotePath() {
    return platform::InstanceLockDirPath() + "/rec-bridge";
}

} // namespace

void BridgeClient::AdoptEarlierRunsBridge() {
    std::ifstream note(BridgeNotePath());
    int64_t pid = 0;
    uint64_t started = 0;
    if (!(note >> pid >> started))
        return;
    // The same process number with another start time is another program by now.
    if (platform::ProcessStartTime(pid) == started) {
        pid_ = pid;
        pidStart_ = started;
    }
}

void BridgeClient::NoteBridgeForLaterRuns() {
    if (!pidStart_)
        return;
    std::ofstream(BridgeNotePath(), std::ios::trunc) << *pid_ << ' ' << *pidStart_ << '\n';
}

void BridgeClient::ReportFailedStart() {
    CycleState& state = ctx_.state;
    state.PortErrorText = ResStr(65296);
    state.PortFailed = true;
    ctx_.view->SetState(state.PortErrorText);
    ctx_.view->SetMenuEnabled(MenuItem::Optionen, true);
}

void BridgeClient::RestoreWindowProc() {
    if (window_)
        window_->SetHandler(savedWindowProc_);
}

void BridgeClient::CloseBridge() {
    platform::EventPump& pump = *ctx_.pump;
    const int64_t deadline = pump.TickCount() + closeLimitMs_;
    for (;;) {
        const platform::PeerWindowHandle bridge =
            platform::FindPeerWindow(std::nullopt, kBridgeCaption);
        const bool ours = OwnBridgeRunning();
        if (!bridge && !ours)
            break;
        const int64_t left = deadline - pump.TickCount();
        if (left <= 0) {
            // A hung bridge, or another program's window with that caption: ours at least ends.
            if (ours)
                platform::EndProcess(*pid_);
            break;
        }
        if (bridge)
            platform::SendPeerMessage(bridge, bridgeMessage_, 0, 0, static_cast<int>(left));
        pump.WaitForEvents(kCloseRetryMs);
    }
    pid_.reset();
    pidStart_.reset();
    watching_ = false;
}

int64_t BridgeClient::NewWindowProc(platform::PeerMessage message, uint64_t wParam,
                                    int64_t lParam) {
    if (message == bridgeMessage_) {
        const int status = static_cast<int>(wParam);
        CycleState& state = ctx_.state;
        MainView& view = *ctx_.view;
        // A report nested in the closing of a finished bridge must not undo its end.
        if (state.BridgeStatus != STATUS_DONE && state.BridgeStatus != STATUS_ERROR)
            state.BridgeStatus = status;
        switch (status) {
        case STATUS_PROGRESS: {
            // One report per 100 bytes: a label is repainted only when its text changes, or
            // the copy would run at the speed of the repaints.
            if (receivingText_.isEmpty())
                receivingText_ = ResStr(65288);
            if (view.State() != receivingText_)
                view.SetState(receivingText_);
            const QString counter = QString::number(lParam) + " %   ";
            if (counter != shownCounter_) {
                view.SetCounter(counter);
                shownCounter_ = counter;
            }
            view.SetMenuEnabled(MenuItem::Optionen, false);
            view.SetMenuEnabled(MenuItem::Konvertierung1, false);
            view.SetMenuEnabled(MenuItem::Info, false);
            break;
        }
        case STATUS_DONE:
        case STATUS_ERROR:
            CloseBridge();
            break;
        case STATUS_CONNECTED:
            view.SetHandshakeLabel(QStringLiteral("Verbunden"));
            break;
        case STATUS_NOT_CONNECTED:
            view.SetHandshakeLabel(QStringLiteral("Nicht verbunden"));
            break;
        default:
            break;
        }
    }
    return savedWindowProc_ ? savedWindowProc_(message, wParam, lParam) : 0;
}
