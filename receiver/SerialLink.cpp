/*
 * Carries single bytes between the serial port and the rest of the receiver, and conducts the
 * dialogue with the modem. The port's notification runs VaComm1RxChar, which appends to rxQueue_,
 * and ReceiveChar takes from its front, so the queue fills while a wait is handling events. Delay,
 * ReceiveChar and SendChar can run other handlers before they return, which is why the modem code
 * tests Closing and StopRequest between its steps. WaitForCall initialises the modem if that is
 * still to be done and then waits for a connection; HangUpModem relies on the ModemReady flag set
 * there.
 */
#include "SerialLink.h"

#include "AutoEnd.h"
#include "ReceiverContext.h"
#include "ResStr.h"
#include "platform/EventPump.h"
#include "platform/SerialPort.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned char kCR = 13;
constexpr unsigned char kXOFF = 19;
constexpr int kCharTimeoutMs = 1000;
constexpr int kModemPaceMs = 50;
constexpr size_t kAnswerLimit = 100;
constexpr int64_t kRingTimeoutMs = 30000;

// Keeps control bytes such as CR and LF out of the collected answer, so a reply framed by line
// ends is stored as plain "OK". 127 still counts as printable.
bool Printable(unsigned char byte) {
    return byte >= 32 && byte <= 127;
}

bool Contains(const std::string& text, const char* what) {
    return text.find(what) != std::string::npos;
}

} // namespace

SerialLink::SerialLink(ReceiverContext& ctx, AutoEnd* autoEnd) : ctx_(ctx), autoEnd_(autoEnd) {
    // The handler captures this, so the destructor has to take it off the port again; ctx and its
    // port must outlive the link.
    ctx_.port->OnRxChar = [this](int count) { VaComm1RxChar(count); };
}

SerialLink::~SerialLink() {
    ctx_.port->OnRxChar = nullptr;
}

void SerialLink::Delay(int ms) {
    const int64_t start = ctx_.pump->TickCount();
    for (;;) {
        // Events can end a wait early, so the rest is worked out anew: Delay(50) woken after 20 ms
        // waits for 30 more. Even Delay(0) calls WaitForEvents once.
        const int64_t rest = ms - (ctx_.pump->TickCount() - start);
        ctx_.pump->WaitForEvents(rest > 0 ? static_cast<int>(rest) : 0);
        if (ctx_.state.Closing || ctx_.pump->TickCount() - start >= ms)
            return;
    }
}

void SerialLink::ReceiveChar(unsigned char& byte, bool& received) {
    received = false;
    const int64_t start = ctx_.pump->TickCount();
    ctx_.pump->Dispatch();
    for (;;) {
        if (rxLength_ > 0) {
            byte = rxQueue_[0];
            // The terminating 0 moves along with the content.
            std::memmove(rxQueue_.data(), rxQueue_.data() + 1, rxLength_);
            --rxLength_;
            received = true;
            return;
        }
        const int64_t elapsed = ctx_.pump->TickCount() - start;
        if (ctx_.state.Closing || elapsed > kCharTimeoutMs)
            return;
        // One ms more than the rest, because the test above gives up only when elapsed exceeds
        // 1000: at 400 ms the wait is at most 601.
        ctx_.pump->WaitForEvents(static_cast<int>(kCharTimeoutMs + 1 - elapsed));
    }
}

void SerialLink::SendChar(unsigned char byte) {
    if (ctx_.settings.Handshake == hmXonXoff && ctx_.port->ReadBufUsed() > 0) {
        // Input the notification has not brought yet may be an XOFF; whatever is taken here
        // never reaches the block protocol.
        unsigned char first = 0;
        bool got = false;
        ReceiveChar(first, got);
        if (ctx_.state.Closing)
            return;
        if (got && first == kXOFF) {
            // Sending is held back until another byte of whatever value comes in; a time-out in
            // ReceiveChar only starts the next wait.
            for (;;) {
                unsigned char any = 0;
                bool resumed = false;
                ReceiveChar(any, resumed);
                if (ctx_.state.Closing)
                    return;
                if (resumed)
                    break;
                // The settings dialog has closed the port: nothing more to hold back for.
                if (ctx_.state.StopRequest)
                    return;
            }
        }
    }
    ctx_.pump->Dispatch();
    // The dispatch above can run the close handler, so Closing is tested once more before the port
    // is used.
    if (!ctx_.state.Closing)
        ctx_.port->WriteChar(static_cast<char>(byte));
}

void SerialLink::VaComm1RxChar(int count) {
    // Everything announced is read, in pieces of RxTemp's size: what does not fit into the
    // queue is dropped (the block it belongs to fails its check and is repeated).
    int remaining = count;
    while (remaining > 0) {
        ClearRxTemp();
        const int want = std::min<int>(remaining, static_cast<int>(kQueueCapacity));
        const int got = ctx_.port->ReadBuf(reinterpret_cast<char*>(rxTemp_.data()), want);
        if (got <= 0)
            break;
        remaining -= got;
        for (int i = 0; i < got; ++i) {
            // A 0 byte would end the queue's content; only it is dropped.
            if (rxTemp_[i] != 0 && rxLength_ < kQueueCapacity)
                rxQueue_[rxLength_++] = rxTemp_[i];
        }
    }
    // rxLength_ stops at 1024, so this 0 lands at most on index 1024, the last of the 1025 bytes.
    rxQueue_[rxLength_] = 0;
}

void SerialLink::ClearRxQueue() {
    rxQueue_.fill(0);
    rxLength_ = 0;
}

void SerialLink::ClearRxTemp() {
    rxTemp_.fill(0);
}

void SerialLink::WaitForCall() {
    CycleState& state = ctx_.state;
    MainView& view = *ctx_.view;
    if (!state.ModemInitialised) {
        view.SetState(ResStr(65280));
        ctx_.port->PurgeRead();
        ctx_.port->PurgeWrite();
        for (char c : ctx_.settings.ModemInit) {
            if (state.StopRequest)
                return;
            Delay(kModemPaceMs);
            SendChar(static_cast<unsigned char>(c));
            if (state.Closing)
                return;
        }
        Delay(kModemPaceMs);
        SendChar(kCR);
        Delay(500);
        if (state.Closing)
            return;
        // Set only after the whole string and the CR have gone through: a return above leaves it
        // false, and the next call starts the initialisation from the beginning.
        state.ModemInitialised = true;
    }

    std::string answer;
    for (;;) {
        if (state.StopRequest)
            return;
        unsigned char byte = 0;
        bool got = false;
        ReceiveChar(byte, got);
        if (!got)
            break;
        if (answer.size() > kAnswerLimit)
            answer.clear();
        if (Printable(byte))
            answer += static_cast<char>(byte);
    }
    if (state.Closing)
        return;
    state.ModemReady = Contains(answer, "OK");

    view.SetState(state.PortFailed ? state.PortErrorText : ResStr(65281));
    bool giveUp = false;
    if (!state.ModemReady) {
        // This does not return at once: the loop below still makes one pass, then purges the port
        // and leaves.
        giveUp = true;
        view.SetState(QStringLiteral("Modem fehlt !"));
    }

    answer.clear();
    bool ringing = false;
    int64_t ringTime = 0;
    for (;;) {
        if (answer.size() > kAnswerLimit)
            answer.clear();
        if (autoEnd_ != nullptr)
            autoEnd_->CheckAutoEnd();
        unsigned char byte = 0;
        bool got = false;
        ReceiveChar(byte, got);
        if (state.Closing)
            return;
        if (got && Printable(byte))
            answer += static_cast<char>(byte);

        // Every test runs in every pass, in this order, on what the earlier ones left.
        if (Contains(answer, "OK")) {
            view.SetState(ResStr(65281));
            answer.clear();
        }
        if (Contains(answer, "ERROR")) {
            view.SetState(QStringLiteral("ERROR"));
            answer.clear();
            Delay(500);
            giveUp = true;
        }
        if (Contains(answer, "RING")) {
            view.SetState(QStringLiteral("RING"));
            answer.clear();
            ringing = true;
            // Each further RING starts the 30 seconds again.
            ringTime = ctx_.pump->TickCount();
            view.SetMenuEnabled(MenuItem::Optionen, false);
            view.SetMenuEnabled(MenuItem::Konvertierung1, false);
            view.SetMenuEnabled(MenuItem::Info, false);
        }
        // The answer is not cleared here, unlike in the other branches, because the test at the
        // end of the pass must still find CONNECT in it.
        if (Contains(answer, "CONNECT"))
            view.SetState(QStringLiteral("CONNECT"));
        if (Contains(answer, "NO CARRIER")) {
            view.SetState(QStringLiteral("NO CARRIER"));
            answer.clear();
            Delay(500);
            giveUp = true;
        }

        ctx_.pump->Dispatch();
        if (state.Closing || ctx_.settings.Method != lmModem)
            return;
        // The status text doubles as the state of the ringing: once CONNECT, OK or another text
        // has replaced RING, the time limit no longer applies.
        if (ringing && view.State() == QLatin1String("RING") &&
            ctx_.pump->TickCount() - ringTime > kRingTimeoutMs)
            giveUp = true;
        if (state.StopRequest)
            return;
        if (giveUp || Contains(answer, "CONNECT")) {
            ctx_.port->PurgeRead();
            ctx_.port->PurgeWrite();
            Delay(500);
            return;
        }
    }
}

void SerialLink::HangUpModem() {
    if (ctx_.settings.Method != lmModem || !ctx_.state.ModemReady)
        return;
    ctx_.view->SetState(QStringLiteral("Modem wird aufgelegt..."));
    for (char c : ctx_.settings.ModemHook) {
        Delay(kModemPaceMs);
        SendChar(static_cast<unsigned char>(c));
        if (ctx_.state.Closing)
            return;
    }
    Delay(kModemPaceMs);
    SendChar(kCR);
    ctx_.port->SetDTR(false);
    ctx_.port->SetRTS(false);
    Delay(7000);
    // Empties the queue until a second passes without a byte, so late modem answers are not taken
    // for data afterwards.
    for (;;) {
        unsigned char byte = 0;
        bool got = false;
        ReceiveChar(byte, got);
        if (!got)
            return;
    }
}
