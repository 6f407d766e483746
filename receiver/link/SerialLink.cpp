/*
 * Moves bytes from the serial port through a scratch buffer into a zero-terminated queue, hands
 * them out one at a time, and builds sending and the modem dialogue on top. The port's
 * notification and the wait in ByteArrivesWithin both fill the queue through TakeFromPort. Waiting
 * runs the event pump, so handlers can change ctx.state or the settings in the middle of a method;
 * this is why Closing is tested again after waits and sends. WaitForCall sets ModemReady, without
 * which HangUpModem does nothing, and PortLost sets PortFailed and the time from which
 * ReopenLostPort tries again.
 */
#include "receiver/link/SerialLink.h"

#include "platform/EventPump.h"
#include "platform/SerialPort.h"
#include "receiver/common/ReceiverContext.h"
#include "receiver/common/ResStr.h"
#include "receiver/link/AutoEnd.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned char kCR = 13;
constexpr unsigned char kXOFF = 19;
constexpr int kCharTimeoutMs = 1000;
constexpr int kModemPaceMs = 50;
constexpr size_t kAnswerLimit = 100;
constexpr int64_t kRingTimeoutMs = 30000;
constexpr int64_t kXoffHoldLimitMs = 30000;
constexpr int64_t kDrainLimitMs = 10000;
constexpr int64_t kDispatchIntervalMs = 10;
constexpr int64_t kReopenIntervalMs = 3000;

// Keeps CR and LF out of the collected answers: "\r\nRING\r\n" adds just "RING", which a plain
// search then finds.
bool Printable(unsigned char byte) {
    return byte >= 32 && byte <= 127;
}

bool Contains(const std::string& text, const char* what) {
    return text.find(what) != std::string::npos;
}

} // namespace

// Both handlers capture this, so the port must exist before the link is built, and the link must
// stay at its address while they are set.
SerialLink::SerialLink(ReceiverContext& ctx, AutoEnd* autoEnd) : ctx_(ctx), autoEnd_(autoEnd) {
    ctx_.port->OnRxChar = [this](int count) { VaComm1RxChar(count); };
    ctx_.port->OnLinkLost = [this] { PortLost(); };
    lastDispatch_ = ctx_.pump->TickCount();
}

SerialLink::~SerialLink() {
    ctx_.port->OnRxChar = nullptr;
    ctx_.port->OnLinkLost = nullptr;
}

void SerialLink::DispatchIfDue() {
    const int64_t now = ctx_.pump->TickCount();
    if (now - lastDispatch_ < kDispatchIntervalMs)
        return;
    ctx_.pump->Dispatch();
    lastDispatch_ = now;
}

void SerialLink::CheckAutoEnd() {
    if (autoEnd_ != nullptr)
        autoEnd_->CheckAutoEnd();
}

void SerialLink::Delay(int ms) {
    const int64_t start = ctx_.pump->TickCount();
    for (;;) {
        // The rest is worked out anew in each pass: if a wait of 50 ms returns after 20, the next
        // one asks for 30. Even Delay(0) goes through the pump once.
        const int64_t rest = ms - (ctx_.pump->TickCount() - start);
        ctx_.pump->WaitForEvents(rest > 0 ? static_cast<int>(rest) : 0);
        if (ctx_.state.Closing || ctx_.pump->TickCount() - start >= ms)
            return;
    }
}

void SerialLink::ReceiveChar(unsigned char& byte, bool& received) {
    received = false;
    if (!ByteArrivesWithin(kCharTimeoutMs))
        return;
    // Bytes that keep coming must not make the window deaf.
    DispatchIfDue();
    TakeFirst(byte);
    received = true;
}

bool SerialLink::ByteArrivesWithin(int ms) {
    // What the queue holds has arrived already: no wait.
    if (rxLength_ > 0)
        return true;
    const int64_t start = ctx_.pump->TickCount();
    for (;;) {
        // What reaches the port after the time-out is left for the next call.
        if (rxLength_ == 0 && ctx_.pump->TickCount() - start <= ms)
            TakeFromPort(static_cast<int>(kQueueCapacity));
        if (rxLength_ > 0)
            return true;
        const int64_t elapsed = ctx_.pump->TickCount() - start;
        if (ctx_.state.Closing || elapsed > ms)
            return false;
        // An elapsed time equal to ms is still in time, hence the extra millisecond: with 1000 the
        // call gives up once 1001 ms have passed.
        ctx_.pump->WaitForEvents(static_cast<int>(ms + 1 - elapsed));
        lastDispatch_ = ctx_.pump->TickCount();
    }
}

int SerialLink::CharacterTimesMs(int characters) const {
    const platform::SerialPort& port = *ctx_.port;
    const int rate = port.Baudrate();
    if (rate <= 0)
        return 0;
    // Start bit, data bits, parity bit, stop bits.
    const int64_t bits = 1 + port.Databits() +
                         (port.Parity() == platform::SerialParity::None ? 0 : 1) + port.Stopbits();
    // Adding rate - 1 before dividing rounds up: 10 characters of 10 bits each at 9600 baud give
    // (100000 + 9599) / 9600 = 11 ms for a true 10.4. The 64-bit `bits` keeps the product from
    // overflowing an int.
    return static_cast<int>((characters * bits * 1000 + rate - 1) / rate);
}

bool SerialLink::SendChar(unsigned char byte) {
    if (ctx_.settings.Handshake == hmXonXoff && ctx_.port->ReadBufUsed() > 0) {
        // Input not taken yet may be an XOFF; whatever is taken here never reaches the block
        // protocol.
        unsigned char first = 0;
        bool got = false;
        ReceiveChar(first, got);
        if (ctx_.state.Closing)
            return false;
        // After XOFF the next byte of whatever value ends the hold; it is not compared with XON.
        // Each silent pass lasts about a second in ReceiveChar, so StopRequest, the automatic end
        // and the 30 s limit are looked at once per pass.
        if (got && first == kXOFF) {
            const int64_t held = ctx_.pump->TickCount();
            for (;;) {
                unsigned char any = 0;
                bool resumed = false;
                ReceiveChar(any, resumed);
                if (ctx_.state.Closing)
                    return false;
                if (resumed)
                    break;
                // The settings dialog has closed the port: nothing more to hold back for.
                if (ctx_.state.StopRequest)
                    return false;
                CheckAutoEnd();
                if (ctx_.state.Closing)
                    return false;
                // A device that said XOFF and died would hold the receiver for good.
                if (ctx_.pump->TickCount() - held >= kXoffHoldLimitMs)
                    return false;
            }
        }
    }
    DispatchIfDue();
    if (ctx_.state.Closing)
        return false;
    ctx_.port->WriteChar(static_cast<char>(byte));
    return true;
}

// Needs a non-empty queue: at length 0 the unsigned length would wrap round.
void SerialLink::TakeFirst(unsigned char& byte) {
    byte = rxQueue_[0];
    // The terminating 0 moves along with the content.
    std::memmove(rxQueue_.data(), rxQueue_.data() + 1, rxLength_);
    --rxLength_;
}

void SerialLink::VaComm1RxChar(int count) {
    TakeFromPort(count);
}

void SerialLink::TakeFromPort(int count) {
    // Only what fits is read; the rest stays at the port for the next read.
    while (count > 0 && rxLength_ < kQueueCapacity) {
        ClearRxTemp();
        // Worked out again in each pass, because dropped 0 bytes leave room. With 1020 bytes
        // queued and 10 waiting, the first pass reads 4; if one of them is 0, the length is 1023
        // and a second pass reads 1 more.
        const int room = static_cast<int>(kQueueCapacity - rxLength_);
        const int got =
            ctx_.port->ReadBuf(reinterpret_cast<char*>(rxTemp_.data()), std::min(count, room));
        if (got <= 0)
            break;
        count -= got;
        for (int i = 0; i < got; ++i) {
            // A 0 byte would end the queue's content; only it is dropped.
            if (rxTemp_[i] != 0)
                rxQueue_[rxLength_++] = rxTemp_[i];
        }
    }
    rxQueue_[rxLength_] = 0;
}

void SerialLink::PortLost() {
    CycleState& state = ctx_.state;
    if (state.Closing)
        return;
    state.PortFailed = true;
    state.PortErrorText = ResStr(65296);
    ctx_.view->SetState(state.PortErrorText);
    if (!ctx_.settings.LogPath.empty())
        ctx_.log.WriteErrorLine(state.PortErrorText);
    // The first attempt comes a full interval after the loss. A failed open at a settings load
    // does not set this time, so there the first call may try at once.
    nextReopen_ = ctx_.pump->TickCount() + kReopenIntervalMs;
}

void SerialLink::ReopenLostPort() {
    CycleState& state = ctx_.state;
    platform::SerialPort& port = *ctx_.port;
    if (!state.PortFailed || state.Closing || ctx_.settings.BridgeMode || port.IsOpen())
        return;
    const int64_t now = ctx_.pump->TickCount();
    if (now < nextReopen_)
        return;
    // Set before Open, so that a failed attempt is also followed by a pause instead of another try
    // at the next call.
    nextReopen_ = now + kReopenIntervalMs;
    try {
        port.Open();
    } catch (const platform::SerialPortError&) {
        return;
    }
    port.SetDTR(true);
    port.SetRTS(true);
    state.PortFailed = false;
    ctx_.view->SetState(ResStr(65311));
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
    // Runs until it has been completed once. A stop or close on the way leaves ModemInitialised
    // unset, and the next call sends the whole string again.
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
        state.ModemInitialised = true;
    }

    // Collects until ReceiveChar goes a second without a byte or 10 s have passed. A stop request
    // returns before ModemReady is written, so its earlier value stays.
    std::string answer;
    const int64_t collecting = ctx_.pump->TickCount();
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
        // A line that never falls silent must not hold the dialogue.
        CheckAutoEnd();
        if (state.Closing || ctx_.pump->TickCount() - collecting >= kDrainLimitMs)
            break;
    }
    if (state.Closing)
        return;
    state.ModemReady = Contains(answer, "OK");

    view.SetState(state.PortFailed ? state.PortErrorText : ResStr(65281));
    bool giveUp = false;
    // Giving up does not return here: the loop below still makes one pass, which waits up to a
    // second for a byte, and then purges and leaves.
    if (!state.ModemReady) {
        giveUp = true;
        view.SetState(QStringLiteral("Modem fehlt !"));
    }

    answer.clear();
    bool ringing = false;
    int64_t ringTime = 0;
    for (;;) {
        if (answer.size() > kAnswerLimit)
            answer.clear();
        CheckAutoEnd();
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
        // Each further RING starts the 30 s afresh. The three menu items are not enabled again in
        // this method.
        if (Contains(answer, "RING")) {
            view.SetState(QStringLiteral("RING"));
            answer.clear();
            ringing = true;
            ringTime = ctx_.pump->TickCount();
            view.SetMenuEnabled(MenuItem::Optionen, false);
            view.SetMenuEnabled(MenuItem::Konvertierung1, false);
            view.SetMenuEnabled(MenuItem::Info, false);
        }
        // The answer is not cleared, because the end of the pass looks for CONNECT again to leave
        // the loop.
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
        // The limit applies only while the status line still reads RING; a later text such as
        // CONNECT suspends it.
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

// Sends the hook string and CR, drops DTR and RTS, waits 7 s and then discards input until a
// second of silence or the 10 s limit. It does not raise DTR and RTS again.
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
    const int64_t draining = ctx_.pump->TickCount();
    for (;;) {
        unsigned char byte = 0;
        bool got = false;
        ReceiveChar(byte, got);
        if (!got || ctx_.state.Closing)
            return;
        CheckAutoEnd();
        if (ctx_.state.Closing || ctx_.pump->TickCount() - draining >= kDrainLimitMs)
            return;
    }
}
