#include "platform/PlatformSettings.h"

#include "platform/IniFile.h"
#include "platform/Paths.h"

namespace platform {

std::string PlatformSetting(const std::string& programDir, const std::string& key,
                            const std::string& def) {
    // One rule for every key of the bootstrap file: its name is exactly QUORRIN.INI.
    return IniFile(paths::Join(programDir, "QUORRIN.INI")).ReadString("Platform", key, def);
}

std::string DeviceRoot(const std::string& programDir) {
    return paths::FromAnsi(PlatformSetting(programDir, "DeviceRoot"));
}

} // namespace platform
