#pragma once

#include <string>
#include <vector>

// The listings of the assignment dialog, by ListMatchingFiles. A listed file that cannot be read
// throws platform::InOutError; what was appended before it stays in the output.

// One program entry per device description in `presetDir`, the "*.due" files first, then the
// "*.dts" files; a description shorter than two lines gives an empty name.
void ListDevicePrograms(const std::string& presetDir, std::vector<std::string>& entries);

// The configurations ("*.kfg") in `convertDir` whose first line names the entry's description:
// the file-name part of the text from column 9 on equals the entry's key, letters a to z
// compared without regard to case.
void ListConversions(const std::string& convertDir, const std::string& programEntry,
                     std::vector<std::string>& configs);
