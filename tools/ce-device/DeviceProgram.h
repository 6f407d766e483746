#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace cedevice {

struct Options {
    std::string root;               // the device root; created when missing (the cradle)
    bool exportMode = true;         // export: data files for the bridge; import: take files
    std::vector<std::string> files; // export: local files to offer as data files
    int generateCount = 0;          // export: files to make up instead
    uint64_t generateSize = 0;
    int timeoutSeconds = 120;
    // export: once the marker was taken and neither "end.tmp" came nor anything in \Export
    // changed for this long (a bridge that ended half-way), the marker is set again while data
    // files are left; with none left the wait ends. 0: never.
    int reofferMs = 0;
};

// Prepares the folder, sets the ready marker, waits for the bridge's "end.tmp" (or the time-out,
// or with reofferMs the last data file gone) and reports what it finds on `out`. Returns the exit
// code: 0 when "end.tmp" came, 1 on time-out or without it, 2 when the device could not be
// prepared.
int RunDevice(const Options& options, std::ostream& out);

} // namespace cedevice
