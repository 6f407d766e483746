#pragma once

#include "receiver/common/ReceiverSettings.h"
#include "receiver/common/StoringState.h"

#include <string>

// How the lines of device types 1 to 4, 6 and 7 are joined into stored lines.
struct ReflowRule {
    const char* LineStarts; // first characters of the lines the rule acts on
    const char* ResetMarks; // second characters that reset the pad
    const char* PadMarks;   // second characters of the lines that get the pad appended
    char PadSource;         // second character of the line that supplies the pad
    int PadLength;
    char ContinuationMark; // second character of a line that continues the line before
    int StartColumn;       // first column (1-based) taken from a pad-source or continuation line
};

// The rule of device types 1 to 4, 6 and 7; nullptr for every other type.
const ReflowRule* ReflowRuleFor(TDeviceType type);

// The reflow of one StoredFile: each call gives the bytes to append to the file. Every line
// after the header begins with CR LF, so the last one has no line end.
class Reflow {
public:
    Reflow(const ReflowRule& rule, TUmlautMode umlauts) : rule_(rule), umlauts_(umlauts) {}
    std::string Header(const std::string& line) const;
    std::string Line(const std::string& line);

private:
    const ReflowRule& rule_;
    TUmlautMode umlauts_;
    std::string pad_;
    char lastFirst_ = ' ';
};

// Device type 5: lines cut to 48 characters, the value in columns 49 to 52 of the HR lines
// written once in an HF line each time it changes, every ZZ line written as "ZZ  OK".
class Type5Reflow {
public:
    explicit Type5Reflow(TUmlautMode umlauts) : umlauts_(umlauts) {}
    std::string Header(const std::string& line) const;
    std::string Line(const std::string& line);

private:
    TUmlautMode umlauts_;
    std::string lastHf_;
};
