#include "bridge/CommandLine.h"

#include "platform/Paths.h"

#include <optional>

namespace bridge {

namespace {

std::string Unquoted(const std::string& argument) {
    if (argument.size() >= 2 && argument.front() == '"' && argument.back() == '"')
        return argument.substr(1, argument.size() - 2);
    return argument;
}

} // namespace

BridgeArguments ParseBridgeArguments(const std::vector<std::string>& arguments) {
    if (arguments.size() < 2)
        return {};
    const std::string mode = Unquoted(arguments[0]);
    if (mode.empty())
        return {};
    // The path becomes the program's CP1252 text; one that CP1252 cannot hold names no file.
    const std::optional<std::string> path = platform::paths::ToAnsi(Unquoted(arguments[1]));
    if (!path)
        return {};
    if (mode.front() == 'r')
        return {MODE_RECEIVE, *path};
    if (mode.front() == 's')
        return {MODE_SEND, *path};
    return {};
}

} // namespace bridge
