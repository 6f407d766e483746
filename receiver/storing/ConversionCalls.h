#pragma once

#include "receiver/common/ReceiverSettings.h"

#include <string>

// What the storing needs of the conversion run. The store step calls PrepareConversion once per
// reception, with the first received line as received, before any line is stored, and
// ConvertFile for every stored file it has closed unless the mode is cmNone. Neither lets a file
// failure reach the store step: both report their own failures.
class ConversionCalls {
public:
    virtual ~ConversionCalls() = default;

    // Looks up the conversion the automatic mode will use for these data and loads its options
    // (OneFile and Separator below read what it loaded, or what an earlier load left).
    virtual void PrepareConversion(const std::string& firstLine) = 0;
    virtual void ConvertFile(const std::string& storedPath, bool manual) = 0;

    // The mode after reception; cmNone exactly when no conversion is chosen.
    virtual TConvertMode ConvertMode() const = 0;
    // "Listen in eine Datei übernehmen" of the options in use.
    virtual bool OneFile() const = 0;
    // Field separator of the options in use: one character or empty.
    virtual std::string Separator() const = 0;
};
