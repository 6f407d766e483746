/*
 * Resolves a send list line to a local path and cuts the device's file name from it.
 */
#include "bridge/SendList.h"

namespace bridge {

std::string LocalPathOfLine(const std::string& line, const std::string& currentDir) {
    if (!line.empty() && line.front() == '/')
        return line;
    // Avoids a doubled slash: "a.dat" becomes "/a.dat" in "/" and "/tmp/a.dat" in "/tmp".
    if (!currentDir.empty() && currentDir.back() == '/')
        return currentDir + line;
    return currentDir + "/" + line;
}

std::optional<std::string> DeviceNameOf(const std::string& localPath) {
    const size_t cut = localPath.find_last_of("/\\");
    const std::string name = cut == std::string::npos ? localPath : localPath.substr(cut + 1);
    if (name.empty() || name == "." || name == "..")
        return std::nullopt;
    return name;
}

} // namespace bridge
