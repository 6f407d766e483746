#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct ReceiverContext;
class AutoEnd;

// The byte layer over the serial port: waits that keep the window alive, the receive queue that
// the port's notification fills, reading one byte with a time-out, sending one byte under the
// program's own Xon/Xoff rule, and the modem dialogue. Everything runs on the UI thread; every
// wait goes through ctx.pump and ends at once when ctx.state.Closing is set.
class SerialLink {
public:
    static constexpr size_t kBufferSize = 1025; // content at most 1024 bytes, then a 0 byte
    static constexpr size_t kQueueCapacity = kBufferSize - 1;

    // Binds VaComm1RxChar to ctx.port->OnRxChar. `autoEnd` is tested by the wait for a call.
    explicit SerialLink(ReceiverContext& ctx, AutoEnd* autoEnd = nullptr);
    ~SerialLink();
    SerialLink(const SerialLink&) = delete;
    SerialLink& operator=(const SerialLink&) = delete;

    void Delay(int ms);
    // Takes the next byte of the queue, waiting up to 1000 ms; `byte` is written only when one
    // was taken. An empty queue is refilled from what the port holds before anything waits;
    // window messages are dispatched while it waits, and at least every 10 ms otherwise.
    void ReceiveChar(unsigned char& byte, bool& received);
    // Whether a byte is queued, or reaches the port within `ms` (waiting as ReceiveChar does);
    // nothing is taken from the queue. False at once when the program is closing.
    bool ByteArrivesWithin(int ms);
    // The time `characters` characters take on the line at its rate and frame, in whole
    // milliseconds rounded up.
    int CharacterTimesMs(int characters) const;
    // False when the byte was not sent: the program is closing, or in Xon/Xoff mode the device
    // said XOFF and then stayed silent for 30 s (the protocol's own retries take over).
    bool SendChar(unsigned char byte);
    // The port's notification: takes as many of the `count` waiting bytes as the queue has room
    // for; the rest stays at the port for the next read.
    void VaComm1RxChar(int count);
    void WaitForCall();
    void HangUpModem();

    // A port that went away (read error, hang-up) counts as the port failure: its text in the
    // status line and one log line. ReopenLostPort, called by the waits of the cycle, then opens
    // the port again every few seconds while the failure lasts (also after a failed open at a
    // settings load).
    void PortLost();
    void ReopenLostPort();

    // Fills RxQueue (and RxTemp) with zeros.
    void ClearRxQueue();
    void ClearRxTemp();
    const std::array<unsigned char, kBufferSize>& RxQueue() const { return rxQueue_; }
    size_t RxQueueLength() const { return rxLength_; }

private:
    // Moves what the port holds into the queue, as much as fits.
    void TakeFromPort(int count);
    void TakeFirst(unsigned char& byte);
    void DispatchIfDue();
    void CheckAutoEnd();

    ReceiverContext& ctx_;
    AutoEnd* autoEnd_;
    int64_t lastDispatch_ = 0;
    int64_t nextReopen_ = 0;
    std::array<unsigned char, kBufferSize> rxQueue_{};
    std::array<unsigned char, kBufferSize> rxTemp_{};
    size_t rxLength_ = 0;
};
