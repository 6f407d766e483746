#pragma once

#include <string>

namespace platform {

// Section Platform of <programDir>/QUORRIN.INI: the answers that Windows had built in.
// Key COMn: the device behind that name; DeviceRoot: where the handheld's file system is reached.
// `programDir` and the values are CP1252, as the file holds them.
std::string PlatformSetting(const std::string& programDir, const std::string& key,
                            const std::string& def = {});
// As the file system names it, for the remote API; empty: never connects.
std::string DeviceRoot(const std::string& programDir);

} // namespace platform
