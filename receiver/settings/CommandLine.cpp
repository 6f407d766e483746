/*
 * Interprets the parameters given at the program's start. CommandLineValid judges the syntax,
 * HasOption looks for a switch, and SelectSettingsPath uses SettingsFileOption to settle which
 * settings file is read. The functions share no state.
 */
#include "receiver/settings/CommandLine.h"

#include "platform/Paths.h"

namespace {

using platform::paths::AsciiUpper;

bool StartsWithKOption(const std::string& param) {
    return AsciiUpper(param.substr(0, 3)) == "/K:";
}

bool KnownOption(const std::string& param) {
    const std::string upper = AsciiUpper(param);
    return upper == "/C" || upper == "/S" || StartsWithKOption(param);
}

} // namespace

bool HasOption(const std::vector<std::string>& params, const std::string& option) {
    // Only the parameter is turned into capitals, so `option` must already be written in them.
    for (size_t i = 0; i < params.size() && i < 2; ++i)
        if (AsciiUpper(params[i]) == option)
            return true;
    return false;
}

std::optional<std::string> SettingsFileOption(const std::vector<std::string>& params) {
    std::optional<std::string> file;
    // Goes on after a hit, so a second file replaces the first. A bare "/K:" gives an empty name,
    // not nullopt.
    for (size_t i = 0; i < params.size() && i < 2; ++i)
        if (StartsWithKOption(params[i]))
            file = params[i].substr(3);
    return file;
}

bool CommandLineValid(const std::vector<std::string>& params) {
    if (params.size() > 2 || (!params.empty() && params[0] == "/?"))
        return false;
    if (!params.empty() && !KnownOption(params[0]))
        return false;
    if (params.size() == 2 && params[1] != "/?" && !KnownOption(params[1]))
        return false;
    return true;
}

std::string SelectSettingsPath(const std::string& programDir, const std::string& activeIni,
                               const std::vector<std::string>& params) {
    std::string path = SettingsFileOption(params).value_or(activeIni);
    // With programDir "/opt/r", "a.ini" becomes "/opt/r/a.ini".
    if (!platform::paths::IsAbsolute(path))
        path = programDir + "/" + path;
    return path;
}
