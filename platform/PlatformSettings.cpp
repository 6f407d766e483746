#include "platform/PlatformSettings.h"

#include "platform/IniFile.h"
#include "platform/Paths.h"

#include <algorithm>
#include <dirent.h>
#include <vector>

namespace platform {

namespace {

// The bootstrap file keeps its Windows name; a copy whose name differs only in case is taken as
// well (the first in name order when there are several).
std::string BootstrapFile(const std::string& programDir) {
    const std::string exact = paths::Join(programDir, "QUORRIN.INI");
    if (paths::FileExists(exact))
        return exact;
    std::vector<std::string> names;
    if (DIR* dir = opendir(programDir.empty() ? "." : programDir.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            if (paths::EqualsIgnoreCase(entry->d_name, "QUORRIN.INI"))
                names.emplace_back(entry->d_name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = paths::Join(programDir, name);
        if (paths::FileExists(path))
            return path;
    }
    return {};
}

} // namespace

std::string PlatformSetting(const std::string& programDir, const std::string& key,
                            const std::string& def) {
    const std::string file = BootstrapFile(programDir);
    if (file.empty())
        return def;
    return IniFile(file).ReadString("Platform", key, def);
}

std::string DeviceRoot(const std::string& programDir) {
    return PlatformSetting(programDir, "DeviceRoot");
}

} // namespace platform
