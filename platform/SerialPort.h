#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

class EventPump;
class VirtualPump;

// Raised by SerialPort::Open when the port cannot be opened.
class SerialPortError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class SerialParity { None, Odd, Even, Space };

// The serial component as the receiving program uses it: line parameters for the next open, open
// and close, modem lines, purges, the bytes waiting, reading and writing, and a receive
// notification raised on the UI thread while it dispatches events. Every flow control of the
// driver is off. All operations are harmless on a closed port (nothing arrives, writes are lost,
// ReadBufUsed is 0).
class SerialPort {
public:
    virtual ~SerialPort() = default;

    // "COM1" ... "COM10" (mapped to a device by ComDevicePath) or a device path.
    virtual void SetDeviceName(const std::string& name) = 0;
    virtual std::string DeviceName() const = 0;
    // Values outside the supported lists are the caller's business: it keeps the old value.
    virtual void SetBaudrate(int rate) = 0;
    virtual int Baudrate() const = 0;
    virtual void SetParity(SerialParity parity) = 0;
    virtual SerialParity Parity() const = 0;
    virtual void SetDatabits(int bits) = 0; // 7 or 8
    virtual int Databits() const = 0;
    virtual void SetStopbits(int bits) = 0; // 1 or 2
    virtual int Stopbits() const = 0;

    virtual void Open() = 0; // throws SerialPortError
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual void SetDTR(bool on) = 0; // failures of a pseudo-terminal are no error
    virtual void SetRTS(bool on) = 0;
    virtual void PurgeRead() = 0;
    virtual void PurgeWrite() = 0;
    // Bytes not yet taken by a notification.
    virtual int ReadBufUsed() = 0;
    // Copies up to `count` waiting bytes at once, without waiting; returns the number copied.
    virtual int ReadBuf(char* buffer, int count) = 0;
    // Queues one byte and returns at once.
    virtual void WriteChar(char byte) = 0;
    // Waits (briefly: the line's own pace) until what was written has left the port.
    virtual void Drain() = 0;

    // Receive notification; the argument is the number of bytes waiting.
    std::function<void(int count)> OnRxChar;
    // A read error or hang-up closed the port.
    std::function<void()> OnLinkLost;
};

// Device behind a "COMn" name: key COMn of section Platform in <programDir>/QUORRIN.INI, else
// /dev/ttyS<n-1>. Any other name is taken as a device path unchanged.
std::string ComDevicePath(const std::string& name, const std::string& programDir);

// The real port on QSerialPort. `programDir` is where the COMn mapping is read.
std::unique_ptr<SerialPort> MakeQtSerialPort(const std::string& programDir);

// A port for tests: what is written is recorded with virtual time stamps and handed to a device
// hook; the device delivers bytes, which raise OnRxChar during the next dispatch of the pump.
class FakeSerialPort : public SerialPort {
public:
    struct Written {
        int64_t time;
        unsigned char byte;
    };
    explicit FakeSerialPort(VirtualPump& pump);

    void SetDeviceName(const std::string& name) override { deviceName_ = name; }
    std::string DeviceName() const override { return deviceName_; }
    void SetBaudrate(int rate) override { baudrate_ = rate; }
    int Baudrate() const override { return baudrate_; }
    void SetParity(SerialParity parity) override { parity_ = parity; }
    SerialParity Parity() const override { return parity_; }
    void SetDatabits(int bits) override { databits_ = bits; }
    int Databits() const override { return databits_; }
    void SetStopbits(int bits) override { stopbits_ = bits; }
    int Stopbits() const override { return stopbits_; }

    void Open() override;
    void Close() override;
    bool IsOpen() const override { return open_; }
    void SetDTR(bool on) override;
    void SetRTS(bool on) override;
    void PurgeRead() override;
    void PurgeWrite() override { ++purgeWrites_; }
    int ReadBufUsed() override { return open_ ? static_cast<int>(input_.size()) : 0; }
    int ReadBuf(char* buffer, int count) override;
    void WriteChar(char byte) override;
    void Drain() override { ++drains_; }

    // Device side.
    void Deliver(const std::string& bytes); // arrives now
    void DeliverAfter(int64_t delayMs, const std::string& bytes);
    void HangUp(); // closes at once; OnLinkLost follows in the next dispatch, as on the real port
    std::function<void(unsigned char byte, int64_t time)> OnDeviceReceives;
    void FailNextOpen(bool fail = true) { failOpen_ = fail; } // every Open fails while set

    // Inspection.
    const std::vector<Written>& written() const { return written_; }
    std::string WrittenBytes() const;
    void ClearWritten() { written_.clear(); }
    bool dtr() const { return dtr_; }
    bool rts() const { return rts_; }
    int opens() const { return opens_; } // calls of Open, failed ones included
    int purgeReads() const { return purgeReads_; }
    int purgeWrites() const { return purgeWrites_; }
    int drains() const { return drains_; }

private:
    void ScheduleNotification();

    VirtualPump& pump_;
    std::string deviceName_ = "COM1";
    int baudrate_ = 1200;
    SerialParity parity_ = SerialParity::None;
    int databits_ = 8;
    int stopbits_ = 1;
    bool open_ = false;
    bool failOpen_ = false;
    bool dtr_ = false;
    bool rts_ = false;
    bool notificationPending_ = false;
    int opens_ = 0;
    int purgeReads_ = 0;
    int purgeWrites_ = 0;
    int drains_ = 0;
    std::string input_;
    std::vector<Written> written_;
};

} // namespace platform
