#include "receiver/ReceiveCycle.h"

#include "platform/Dialogs.h"
#include "platform/EventPump.h"
#include "platform/InOutError.h"
#include "platform/Paths.h"
#include "platform/SerialPort.h"
#include "platform/TextFile.h"
#include "receiver/ConversionRun.h"
#include "receiver/common/BridgeLink.h"
#include "receiver/common/ReceiverContext.h"
#include "receiver/common/ResStr.h"
#include "receiver/link/AutoEnd.h"
#include "receiver/link/BlockProtocol.h"
#include "receiver/link/DeviceAnalysis.h"
#include "receiver/link/SerialLink.h"
#include "receiver/settings/SettingsLoad.h"
#include "receiver/storing/ReceiveTempFile.h"

#include <QCoreApplication>
#include <exception>
#include <memory>
#include <utility>

namespace {

constexpr int kModemPollWindowMs = 7000;
constexpr int kBridgeWaitSliceMs = 1000;
const QString kBridgeFailure = QStringLiteral("Fehler bei der Übretragung!");

QString BridgeEndedText() {
    return QCoreApplication::translate("ReceiveCycle",
                                       "Brenlo wurde ohne Abschlussmeldung beendet");
}

// Where a pass of the cycle goes next.
enum class Step { Start, Poll, Transfer, Analysis, Closing, Tidy, Reinit, End };

class Cycle {
public:
    Cycle(ReceiverContext& ctx)
        : ctx_(ctx), autoEnd_(ctx), link_(ctx, &autoEnd_), protocol_(ctx, link_), conversion_(ctx) {
        // From the device's end of the transfer on, the temp file holds data it may no longer
        // have: they are kept unless stored.
        protocol_.BeforeEndAcknowledged = [this] { MarkTempFileTaken(ctx_.settings.TempFilePath); };
    }

    void Run() {
        Step step = Step::Start;
        while (step != Step::End)
            step = Guarded(step);
    }

private:
    // A failed file operation inside one cycle is shown as the platform shows it; the cycle then
    // tidies up (hang-up, labels, menu, log), re-initialises and goes on. What was written stays.
    Step Guarded(Step step) {
        try {
            return Do(step);
        } catch (const std::exception& error) {
            platform::ShowException(error);
            if (ctx_.state.Closing)
                return Step::End;
            if (step == Step::Reinit)
                return Step::Start;
            return step == Step::Tidy ? Step::Reinit : Step::Tidy;
        }
    }

    Step Do(Step step) {
        switch (step) {
        case Step::Start:
            ctx_.pump->Dispatch();
            return ctx_.settings.BridgeMode ? BridgeWait() : SerialWait();
        case Step::Poll:
            return Poll();
        case Step::Transfer:
            return Transfer();
        case Step::Analysis:
            return Analysis();
        case Step::Closing:
            return ClosingSteps();
        case Step::Tidy:
            Tidy();
            return Step::Reinit;
        case Step::Reinit:
            return Reinitialise();
        case Step::End:
            break;
        }
        return Step::End;
    }

    Step BridgeWait() {
        for (;;) {
            ctx_.pump->WaitForEvents(kBridgeWaitSliceMs);
            // A done bridge has taken the data off the handheld: they are stored before a stop
            // request re-initialises and before a close ends the program. The
            // re-initialisation follows the closing steps anyway.
            if (ctx_.state.BridgeStatus == 1) {
                ctx_.state.StopRequest = false;
                received_ = platform::paths::FileExists(ctx_.settings.TempFilePath);
                bridgeDone_ = true;
                return Step::Analysis;
            }
            if (ctx_.state.Closing)
                return Step::End;
            if (ctx_.state.StopRequest) {
                ctx_.state.StopRequest = false;
                return Step::Reinit;
            }
            // A bridge that ended without its final status is a failed transfer: whatever it
            // wrote is kept or emptied as after STATUS_ERROR, and the next cycle starts a new one.
            const bool ended = BridgeEndedWithoutStatus(ctx_);
            if (ended && !ctx_.settings.LogPath.empty())
                ctx_.log.WriteErrorLine(BridgeEndedText());
            if (ctx_.state.BridgeStatus == 4 || ended) {
                ctx_.view->SetState(kBridgeFailure);
                link_.Delay(2000);
                received_ = false;
                return Step::Analysis;
            }
        }
    }

    Step SerialWait() {
        ctx_.view->SetState(ctx_.state.PortFailed ? ctx_.state.PortErrorText : ResStr(65311));
        ctx_.state.ModemInitialised = false;
        if (ctx_.settings.Method == lmModem)
            link_.WaitForCall();
        if (ctx_.settings.Handshake == hmXonXoff) {
            ctx_.port->PurgeRead();
            ctx_.port->PurgeWrite();
            unsigned char last = 0;
            do {
                link_.ReopenLostPort();
                bool got = false;
                link_.ReceiveChar(last, got);
                if (ctx_.state.Closing)
                    return Step::End;
                if (ctx_.state.StopRequest) {
                    ctx_.state.StopRequest = false;
                    return Step::Reinit;
                }
                autoEnd_.CheckAutoEnd();
            } while (last != ctl::XON);
            link_.SendChar(ctl::XON);
            // Out on the line before the poll's purge could discard it.
            ctx_.port->Drain();
        }
        pollStart_ = ctx_.pump->TickCount();
        return Step::Poll;
    }

    Step Poll() {
        for (;;) {
            link_.ReopenLostPort();
            ctx_.port->PurgeRead();
            ctx_.port->PurgeWrite();
            link_.ClearRxTemp();
            link_.ClearRxQueue();
            received_ = false;
            autoEnd_.CheckAutoEnd();
            ctx_.state.InTransfer = false;
            for (int i = 0; i < 3; ++i) {
                link_.SendChar(ctl::SYN);
                if (ctx_.state.Closing)
                    return Step::End;
            }
            link_.SendChar(ctl::ENQ);
            protocol_.BlockCounter = 0;
            protocol_.RetryCount = 0;
            ctx_.state.DtsLayout = false;
            if (ctx_.state.Closing)
                return Step::End;
            protocol_.ReceiveBlock(received_);
            if (ctx_.state.Closing)
                return Step::End;
            if (ctx_.state.StopRequest) {
                ctx_.state.StopRequest = false;
                return Step::Reinit;
            }
            if (received_)
                return Step::Transfer;
            if (ctx_.settings.Method == lmModem &&
                ctx_.pump->TickCount() - pollStart_ > kModemPollWindowMs)
                return Step::Transfer;
        }
    }

    Step Transfer() {
        ctx_.state.InTransfer = true;
        // The device hears no acknowledgement, and sends again later, rather than data that
        // were not stored being overwritten.
        if (!ReadyTempFileForReception(ctx_)) {
            tempRefused_ = true;
            return Step::Closing;
        }
        try {
            platform::TextWriter(ctx_.settings.TempFilePath, platform::TextWriter::Mode::Create,
                                 platform::FileAccess::Own)
                .Close();
        } catch (const platform::InOutError& error) {
            protocol_.TempFileFailed(error);
            throw;
        }
        ctx_.view->SetMenuEnabled(MenuItem::Optionen, false);
        ctx_.view->SetMenuEnabled(MenuItem::Konvertierung1, false);
        ctx_.view->SetMenuEnabled(MenuItem::Info, false);
        autoEnd_.CheckAutoEnd();
        // Only a block that really arrived can be the device's identification.
        if (received_ && IsIdentificationBlock(protocol_.BlockText, protocol_.HeaderLength)) {
            link_.SendChar(ctl::ACK);
            if (ctx_.state.Closing)
                return Step::End;
            if (protocol_.BlockText[0] == 'z')
                TakeDeviceKindCode();
            protocol_.ReceiveBlock(received_);
        }
        if (received_ && !protocol_.BlockText.empty() && protocol_.BlockText[0] != ctl::EOT) {
            std::unique_ptr<platform::TextWriter> temp;
            try {
                temp = std::make_unique<platform::TextWriter>(ctx_.settings.TempFilePath,
                                                              platform::TextWriter::Mode::Create,
                                                              platform::FileAccess::Own);
            } catch (const platform::InOutError& error) {
                protocol_.TempFileFailed(error);
                throw;
            }
            protocol_.ReceiveFile(received_, *temp);
            temp->Close();
            return Step::Analysis;
        }
        return Step::Closing;
    }

    // The kind code stands seven and six places before the block's first ETX.
    void TakeDeviceKindCode() {
        const std::string& text = protocol_.BlockText;
        const size_t etx = text.find(static_cast<char>(ctl::ETX));
        if (etx == std::string::npos)
            return;
        const size_t start = etx >= 7 ? etx - 7 : 0;
        ctx_.state.DeviceKindCode = text.substr(start, 2);
    }

    Step Analysis() {
        const bool bridgeDone = std::exchange(bridgeDone_, false);
        if (received_ && AnalyseData(ctx_, conversion_, bridgeDone))
            MarkTempFileStored(ctx_.settings.TempFilePath);
        return ctx_.state.Closing ? Step::End : Step::Closing;
    }

    Step ClosingSteps() {
        link_.Delay(500);
        autoEnd_.CheckAutoEnd();
        if (ctx_.settings.ReceiveMode == rmAfterReception) {
            KeepUnstoredTempFile(ctx_);
            ctx_.view->CloseMainWindow();
            return Step::End;
        }
        Tidy();
        return Step::Reinit;
    }

    void Tidy() {
        // What this cycle received, did not store and the device may no longer hold is put
        // aside now, while nobody waits for an answer, and while the log is open (unless that
        // was refused a moment ago).
        if (!std::exchange(tempRefused_, false))
            KeepUnstoredTempFile(ctx_);
        link_.HangUpModem();
        ctx_.view->SetCounter(QString(20, QLatin1Char(' ')));
        if (ctx_.OptionC()) {
            ctx_.view->SetMenuEnabled(MenuItem::Optionen, true);
            ctx_.view->SetMenuEnabled(MenuItem::Konvertierung1, true);
        }
        ctx_.view->SetMenuEnabled(MenuItem::Info, true);
        if (!ctx_.settings.LogPath.empty())
            ctx_.log.Close();
    }

    Step Reinitialise() {
        if (!ctx_.settings.BridgeMode)
            ctx_.port->Close();
        link_.Delay(1000);
        if (ctx_.state.Closing)
            return Step::End;
        LoadSettings(ctx_);
        return Step::Start;
    }

    ReceiverContext& ctx_;
    AutoEnd autoEnd_;
    SerialLink link_;
    BlockProtocol protocol_;
    ConversionRun conversion_;
    bool received_ = false;
    // The data to analyse came from a done bridge: the handheld no longer holds them.
    bool bridgeDone_ = false;
    // The temp file could not be readied for this transfer (and said so).
    bool tempRefused_ = false;
    int64_t pollStart_ = 0;
};

} // namespace

void ReceiveCycle(ReceiverContext& ctx) {
    // Left by an earlier run that ended before it stored them. In bridge mode the bridge start
    // has seen to that already, and what the running bridge writes now is this run's.
    if (!ctx.settings.BridgeMode)
        KeepUnstoredTempFile(ctx);
    Cycle(ctx).Run();
}
