#include "platform/EventPump.h"
#include "platform/SerialPort.h"

#include <algorithm>
#include <cstring>

namespace platform {

FakeSerialPort::FakeSerialPort(VirtualPump& pump) : pump_(pump) {}

void FakeSerialPort::Open() {
    // Like the real port: an open starts from a closed line, also when it fails.
    Close();
    ++opens_;
    if (failOpen_)
        throw SerialPortError("cannot open " + deviceName_);
    open_ = true;
}

void FakeSerialPort::Close() {
    open_ = false;
    // Closing a real line drops the modem lines and forgets what had not been read.
    dtr_ = false;
    rts_ = false;
    input_.clear();
}

void FakeSerialPort::SetDTR(bool on) {
    if (open_)
        dtr_ = on;
}

void FakeSerialPort::SetRTS(bool on) {
    if (open_)
        rts_ = on;
}

void FakeSerialPort::PurgeRead() {
    ++purgeReads_;
    input_.clear();
}

int FakeSerialPort::ReadBuf(char* buffer, int count) {
    if (!open_ || count <= 0)
        return 0;
    const size_t n = std::min(input_.size(), static_cast<size_t>(count));
    std::memcpy(buffer, input_.data(), n);
    input_.erase(0, n);
    return static_cast<int>(n);
}

void FakeSerialPort::WriteChar(char byte) {
    if (!open_)
        return;
    const auto value = static_cast<unsigned char>(byte);
    written_.push_back({pump_.Now(), value});
    if (OnDeviceReceives)
        OnDeviceReceives(value, pump_.Now());
}

void FakeSerialPort::Deliver(const std::string& bytes) {
    if (!open_ || bytes.empty())
        return;
    input_ += bytes;
    ScheduleNotification();
}

void FakeSerialPort::DeliverAfter(int64_t delayMs, const std::string& bytes) {
    pump_.After(delayMs, [this, bytes] { Deliver(bytes); });
}

void FakeSerialPort::HangUp() {
    if (!open_)
        return;
    Close();
    // Reported from the dispatch, as the real port does, not from inside whatever the device
    // side was doing; a port opened again meanwhile has nothing to report.
    pump_.Post([this] {
        if (!open_ && OnLinkLost)
            OnLinkLost();
    });
}

std::string FakeSerialPort::WrittenBytes() const {
    std::string bytes;
    bytes.reserve(written_.size());
    for (const Written& w : written_)
        bytes += static_cast<char>(w.byte);
    return bytes;
}

void FakeSerialPort::ScheduleNotification() {
    // One notification covers everything that arrives before it runs.
    if (notificationPending_)
        return;
    notificationPending_ = true;
    pump_.Post([this] {
        notificationPending_ = false;
        if (open_ && !input_.empty() && OnRxChar)
            OnRxChar(static_cast<int>(input_.size()));
    });
}

} // namespace platform
