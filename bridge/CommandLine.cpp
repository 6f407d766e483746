#include "bridge/CommandLine.h"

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
    if (mode.front() == 'r')
        return {MODE_RECEIVE, Unquoted(arguments[1])};
    if (mode.front() == 's')
        return {MODE_SEND, Unquoted(arguments[1])};
    return {};
}

} // namespace bridge
