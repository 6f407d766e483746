#include "FakePortDevice.h"

#include "platform/EventPump.h"
#include "platform/SerialPort.h"

namespace mde {

FakePortDevice::FakePortDevice(platform::FakeSerialPort& port, platform::VirtualPump& pump,
                               DeviceConfig config)
    : port_(port), pump_(pump), device_(std::move(config), *this),
      alive_(std::make_shared<bool>(true)) {
    port_.OnDeviceReceives = [this](unsigned char byte, int64_t) { device_.Receive(byte); };
    device_.Start();
}

FakePortDevice::~FakePortDevice() {
    *alive_ = false;
    port_.OnDeviceReceives = nullptr;
}

void FakePortDevice::Write(const std::string& bytes) {
    port_.Deliver(bytes);
}

void FakePortDevice::After(int ms, std::function<void()> action) {
    // The pump may outlive the device: a timer of a device that is gone does nothing.
    pump_.After(ms, [alive = alive_, action = std::move(action)] {
        if (*alive)
            action();
    });
}

int64_t FakePortDevice::Now() const {
    return pump_.Now();
}

} // namespace mde
