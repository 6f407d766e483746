#pragma once

#include "ConversionCalls.h"

struct ReceiverContext;

// The conversion after reception as the store step sees it. The mode is the one checked in the
// main window's conversion menu. Converting a stored file in the maker format or by a
// user-defined configuration is the conversion subsystem's work; until it is linked in, a stored
// file stays as it was stored.
class ConversionRun : public ConversionCalls {
public:
    explicit ConversionRun(ReceiverContext& ctx) : ctx_(ctx) {}

    void PrepareConversion(const std::string& firstLine) override;
    void ConvertFile(const std::string& storedPath, bool manual) override;
    TConvertMode ConvertMode() const override;
    bool OneFile() const override { return oneFile_; }
    std::string Separator() const override { return separator_; }

private:
    ReceiverContext& ctx_;
    bool oneFile_ = false;
    std::string separator_ = " ";
};
