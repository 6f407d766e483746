#pragma once

#include "bridge/BridgeProtocol.h"

#include <string>
#include <vector>

namespace bridge {

struct BridgeArguments {
    int mode = MODE_NONE;
    std::string path; // the local output file (receive) or the list file (send), CP1252
};

// `arguments` without the program name: a mode letter (only its first character counts, case
// kept: "r" receive, "s" send) and a path. Without both the mode is MODE_NONE. A pair of
// double quotes around an argument is dropped, as a Windows command line would. The path is the
// system's name (UTF-8) turned into CP1252 (see platform/Paths.h); a path CP1252 cannot hold
// gives MODE_NONE.
BridgeArguments ParseBridgeArguments(const std::vector<std::string>& arguments);

} // namespace bridge
