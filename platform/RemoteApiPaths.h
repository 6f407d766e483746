#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform::remote {

// The components of a device path ("\Export\a.dat" -> "Export", "a.dat"); "\" and "/" both
// separate. Nothing when the path holds a NUL or a "." or ".." component, which could leave the
// device root.
std::optional<std::vector<std::string>> SplitDevicePath(const std::string& path);

// "*" and "?" wildcards, ASCII case ignored; "*.*" matches every name, as on the handheld.
bool MatchesPattern(const std::string& name, const std::string& pattern);

// The name of the entry of host folder `dir` that is `name` without regard to case: the exact
// name when it exists, else the first such entry in name order.
std::optional<std::string> FindEntry(const std::string& dir, const std::string& name);

// The order of listings: case ignored, then bytes.
bool NameLess(const std::string& a, const std::string& b);

} // namespace platform::remote
