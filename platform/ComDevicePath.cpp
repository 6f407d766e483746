#include "platform/PlatformSettings.h"
#include "platform/SerialPort.h"

namespace platform {

namespace {

// The number n of "COMn" for n 1 to 10 ("COM" in any case, no sign, no leading zero), else 0.
int ComNumber(const std::string& name) {
    if (name.size() < 4 || name.size() > 5)
        return 0;
    for (int i = 0; i < 3; ++i) {
        const char c = name[i] >= 'a' && name[i] <= 'z' ? name[i] - 'a' + 'A' : name[i];
        if (c != "COM"[i])
            return 0;
    }
    int n = 0;
    for (size_t i = 3; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return 0;
        n = n * 10 + (name[i] - '0');
    }
    if (name[3] == '0' || n < 1 || n > 10)
        return 0;
    return n;
}

} // namespace

std::string ComDevicePath(const std::string& name, const std::string& programDir) {
    const int n = ComNumber(name);
    if (n == 0)
        return name;
    const std::string mapped = PlatformSetting(programDir, "COM" + std::to_string(n));
    if (!mapped.empty())
        return mapped;
    return "/dev/ttyS" + std::to_string(n - 1);
}

} // namespace platform
