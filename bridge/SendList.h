#pragma once

#include <optional>
#include <string>

namespace bridge {

// The local file a line of the send list names: the line itself when it starts with "/",
// else the line taken in `currentDir`.
std::string LocalPathOfLine(const std::string& line, const std::string& currentDir);

// The file's name on the device: what follows the last "/" or "\". Nothing for an empty, "."
// or ".." name, which would not name a file in the device's folder.
std::optional<std::string> DeviceNameOf(const std::string& localPath);

} // namespace bridge
