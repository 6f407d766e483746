#include "receiver/settings/PathVariables.h"

#include "platform/Paths.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace {

// The values are the system's names; a value that CP1252 cannot hold counts as not defined, so
// its placeholder stays as written and the path names no other directory.
std::optional<std::string> Environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr)
        return std::nullopt;
    return platform::paths::ToAnsi(value);
}

// A Linux login often sets neither TMP nor TEMP: the system's temporary directory is TMPDIR, else
// /tmp. An empty variable counts as unset; it would put the path at the file system's root.
std::optional<std::string> TemporaryDirectory(const char* name) {
    for (const char* candidate : {name, "TMPDIR"})
        if (const char* value = std::getenv(candidate); value != nullptr && *value != '\0')
            return Environment(candidate);
    return std::string("/tmp");
}

std::optional<std::string> LoginName() {
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_name != nullptr)
        return platform::paths::ToAnsi(entry->pw_name);
    return Environment("USER");
}

} // namespace

std::optional<std::string> SystemPathVariable(const std::string& name) {
    // The Windows directory held the system's settings files, the system directory its shared
    // libraries: on Linux those are /etc and /usr/lib.
    if (name == "WINDIR")
        return std::string("/etc");
    if (name == "SYSDIR")
        return std::string("/usr/lib");
    if (name == "TMP" || name == "TEMP")
        return TemporaryDirectory(name.c_str());
    if (name == "USERPROFILE")
        return Environment(name.c_str());
    if (name == "USER")
        return LoginName();
    return std::nullopt;
}

std::string ExpandPathVariables(const std::string& path, const PathVariableLookup& lookup) {
    static const char* const kNames[] = {"WINDIR", "SYSDIR", "TMP", "TEMP", "USER", "USERPROFILE"};
    std::string result = path;
    for (const char* name : kNames) {
        const std::string placeholder = std::string("%") + name + "%";
        const size_t at = result.find(placeholder);
        if (at == std::string::npos)
            continue;
        if (const std::optional<std::string> value = lookup(name))
            result.replace(at, placeholder.size(), *value);
    }
    return result;
}
