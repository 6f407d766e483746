#pragma once

#include <cstdint>
#include <set>
#include <string>

// Device type of received data: 0 = none found, 1 to 12 = the type.
using TDeviceType = uint8_t;

// What the analysis and the storing keep between receptions.
struct StoringState {
    // Result of the last analysis; 0 from the moment an analysis starts until it finds a type.
    TDeviceType DeviceType = 0;
    // ZEMREC numbers (1 to 255) in use: collected at start, grown by every file named so, never
    // shrunk during a run.
    std::set<int> UsedNumbers;
    // First two characters of the first received line of the last stored reception; the record
    // conversion starts a new header line at every line that begins with it.
    std::string RecordPrefix;
};
