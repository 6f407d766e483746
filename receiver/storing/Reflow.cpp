#include "receiver/storing/Reflow.h"

#include "text/TextHelpers.h"
#include "receiver/storing/TargetCodePage.h"

#include <cstring>

namespace {

// The rows stand in type order without one for type 5, so types 6 and 7 sit at index 4 and 5; a
// new row must not shift them.
const ReflowRule kRules[] = {
    /* 1 */ {"0", "", "MNRS", 'F', 10, 'B', 5},
    /* 2 */ {"0", "", "KLMNPRS", 'F', 13, 'B', 6},
    /* 3 */ {"0", "", "KLMNPRSUV", 'F', 13, 'B', 5},
    /* 4 */ {"0", "1234", "GHMPRSUVghmprsuvx", 'F', 7, 'T', 5},
    /* 6 */ {"0", "", "12345", '?', 0, 'B', 2},
    /* 7 */ {"0", "", "ABCDEL", '?', 0, '4', 2},
};

// strchr also matches the terminating zero, so without the first test a zero byte would be found
// in every set.
bool In(const char* set, char c) {
    return c != '\0' && std::strchr(set, c) != nullptr;
}

// Up to `count` characters from the 1-based `column` on.
std::string Columns(const std::string& line, int column, int count) {
    const size_t from = static_cast<size_t>(column - 1);
    // substr throws when the start lies beyond the end of the line.
    if (from >= line.size())
        return {};
    return line.substr(from, static_cast<size_t>(count));
}

} // namespace

const ReflowRule* ReflowRuleFor(TDeviceType type) {
    switch (type) {
    case 1:
    case 2:
    case 3:
    case 4:
        return &kRules[type - 1];
    case 6:
        return &kRules[4];
    case 7:
        return &kRules[5];
    default:
        return nullptr;
    }
}

std::string Reflow::Header(const std::string& line) const {
    return ToTargetCodePage(umlauts_, line);
}

std::string Reflow::Line(const std::string& received) {
    if (received.size() < 2)
        return {};
    std::string line = received;
    const bool acted = In(rule_.LineStarts, line[0]);
    // The pad lasts while the first character stays the same. For type 1, "0FxxHELLO" makes it
    // HELLO filled to 10 characters, "0M12" is then stored with that pad behind it, and a line
    // starting with "1" blanks it again.
    if (line[0] != lastFirst_ || (acted && In(rule_.ResetMarks, line[1]))) {
        pad_.assign(static_cast<size_t>(rule_.PadLength), ' ');
        lastFirst_ = line[0];
    }
    if (acted && line[1] == rule_.PadSource) {
        // Converted here rather than when it is appended: the conversion keeps every column,
        // and the stored line must not mix two code pages.
        pad_ =
            PadRight(ToTargetCodePage(umlauts_, Columns(line, rule_.StartColumn, rule_.PadLength)),
                     rule_.PadLength);
        line = "  ";
    }
    std::string out;
    // A continuation gets no CR LF, so for type 1 "0BxxTAIL" puts TAIL right behind what was
    // written last.
    if (In(rule_.LineStarts, line[0]) && line[1] == rule_.ContinuationMark) {
        out = Columns(ToTargetCodePage(umlauts_, line), rule_.StartColumn, 99);
        line = "  ";
    }
    // Besides the lines consumed above, this drops received lines that begin with a blank.
    if (line[0] == ' ')
        return out;
    const bool padded = In(rule_.LineStarts, line[0]) && In(rule_.PadMarks, line[1]);
    out += "\r\n" + ToTargetCodePage(umlauts_, line);
    if (padded)
        out += pad_;
    return out;
}

std::string Type5Reflow::Header(const std::string& line) const {
    return ToTargetCodePage(umlauts_, line);
}

std::string Type5Reflow::Line(const std::string& received) {
    std::string line = received;
    const size_t end = line.find_last_not_of(' ');
    line.erase(end == std::string::npos ? 0 : end + 1);
    line = ToTargetCodePage(umlauts_, line);
    std::string out;
    // Tested after the trailing blanks are gone: an HR line with nothing behind column 48 writes
    // no HF line and leaves the last value in force.
    if (line.compare(0, 2, "HR") == 0 && line.size() > 48) {
        const std::string value = line.substr(48, 4);
        if (value != lastHf_) {
            out += "\r\nHF  " + value;
            lastHf_ = value;
        }
    }
    if (line.compare(0, 2, "ZZ") == 0)
        line = "ZZ  OK";
    out += "\r\n" + line.substr(0, 48);
    return out;
}
