#pragma once

#include "MdeDevice.h"

#include <memory>

namespace platform {
class FakeSerialPort;
class VirtualPump;
} // namespace platform

namespace mde {

// A device on the far end of a FakeSerialPort, living in the pump's virtual time: what the
// receiver writes reaches the device at once, what the device sends arrives at the port.
class FakePortDevice : private DeviceHost {
public:
    FakePortDevice(platform::FakeSerialPort& port, platform::VirtualPump& pump,
                   DeviceConfig config);
    ~FakePortDevice() override;
    FakePortDevice(const FakePortDevice&) = delete;
    FakePortDevice& operator=(const FakePortDevice&) = delete;

    MdeDevice& device() { return device_; }

private:
    void Write(const std::string& bytes) override;
    void After(int ms, std::function<void()> action) override;
    int64_t Now() const override;

    platform::FakeSerialPort& port_;
    platform::VirtualPump& pump_;
    MdeDevice device_;
    std::shared_ptr<bool> alive_;
};

} // namespace mde
