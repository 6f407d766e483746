#pragma once

#include <string>

namespace platform {

// Section Platform of <programDir>/QUORRIN.INI: the answers that Windows had built in.
// Key COMn: the device behind that name; DeviceRoot: where the handheld's file system is reached.
std::string PlatformSetting(const std::string& programDir, const std::string& key,
                            const std::string& def = {});
std::string DeviceRoot(const std::string& programDir); // empty: never connects

} // namespace platform
