#pragma once

#include "platform/SerialPort.h"

#include <memory>
#include <string>

class QSerialPort;

namespace platform {

// The serial component on QSerialPort. Lives on the UI thread; its notifications come from the
// Qt event loop of that thread, so they run while the receiving program dispatches.
class QtSerialPort : public SerialPort {
public:
    explicit QtSerialPort(std::string programDir);
    ~QtSerialPort() override;
    QtSerialPort(const QtSerialPort&) = delete;
    QtSerialPort& operator=(const QtSerialPort&) = delete;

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
    bool IsOpen() const override;
    void SetDTR(bool on) override;
    void SetRTS(bool on) override;
    void PurgeRead() override;
    void PurgeWrite() override;
    int ReadBufUsed() override;
    int ReadBuf(char* buffer, int count) override;
    void WriteChar(char byte) override;
    void Drain() override;

private:
    void ApplyLineSettings();
    void HandleError(int error);
    bool LineGone() const;
    void PushOut();

    std::string programDir_;
    std::string deviceName_ = "COM1";
    int baudrate_ = 1200;
    SerialParity parity_ = SerialParity::None;
    int databits_ = 8;
    int stopbits_ = 1;
    // A loss seen and not yet reported; cleared by a new open, which makes the report stale.
    bool linkLostPending_ = false;
    std::unique_ptr<QSerialPort> port_;
};

} // namespace platform
