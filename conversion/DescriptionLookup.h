#pragma once

#include "conversion/FileListing.h"

#include <string>

// Which kind of device description the received data need: ".due" when the first line starts
// with "AD", ".dts" otherwise.
enum TDescriptionKind { dkDue, dkDts };

struct DescriptionChoice {
    TDescriptionKind kind;
    std::string mask; // "*.due" or "*.dts"
    std::string key;  // the device program's name as the first line carries it
    int width;        // 21 or 20
};

// Kind, mask, key and width from the first line of the data (code included, as the line is).
DescriptionChoice ChooseDescription(const std::string& firstLine);

// The file name (without directory) of the first description in `presetDir` that matches `mask`
// (names compared without regard to case, in name order) and whose second line begins with `key`
// filled with blanks to `width`; empty when there is none. A description that cannot be read
// (a dangling link, no permission) counts as missing and the search goes on with the next one:
// one broken file must not refuse every device program listed after it.
std::string FindDeviceDescription(const std::string& presetDir, const std::string& mask,
                                  const std::string& key, int width);

// The configuration that the assignment file "Quorrin32.pkk" in `convertDir` assigns to the
// description `descriptionName`; empty when none is assigned, when the name assigned is no
// configuration name (IsConfigurationName) or the file does not exist. A file that exists but
// cannot be read throws platform::InOutError.
std::string FindAssignedConfig(const std::string& convertDir, const std::string& descriptionName);
