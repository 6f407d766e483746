#pragma once

#include <array>
#include <cstddef>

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
    // was taken.
    void ReceiveChar(unsigned char& byte, bool& received);
    void SendChar(unsigned char byte);
    void VaComm1RxChar(int count);
    void WaitForCall();
    void HangUpModem();

    // Fills RxQueue (and RxTemp) with zeros.
    void ClearRxQueue();
    void ClearRxTemp();
    const std::array<unsigned char, kBufferSize>& RxQueue() const { return rxQueue_; }
    size_t RxQueueLength() const { return rxLength_; }

private:
    ReceiverContext& ctx_;
    AutoEnd* autoEnd_;
    std::array<unsigned char, kBufferSize> rxQueue_{};
    std::array<unsigned char, kBufferSize> rxTemp_{};
    size_t rxLength_ = 0;
};
