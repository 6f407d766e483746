#pragma once

#include "conversion/ConversionOptions.h"
#include "conversion/ConvertedFileName.h"

#include <string>

// What the conversion run keeps between its calls (the main form's fields of the conversion):
// shared by the runs after a reception and the manual ones from the menu.
struct ConversionState {
    // The options and the field separator of the configuration loaded last; they stay until the
    // next load. All flags are off before the first one.
    ConversionOptions ActiveOptions;
    std::string Separator = " ";
    // The stored and the converted files of the reception being stored: none of them replaces
    // another. The store step empties it when a reception begins.
    ReceptionNames ReceptionFiles;
    // The file the manual conversion's dialog chose last (it proposes it again).
    std::string ManualFile;
};
