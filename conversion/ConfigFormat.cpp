#include "conversion/ConfigFormat.h"

#include "text/TextHelpers.h"

namespace config {

std::string CompleteMarker() {
    return std::string(kList2) + PadLeft("volst", 8, ' ');
}

std::string MakeFieldEntry(const std::string& name, int number, const std::string& start,
                           long length) {
    return PadRight(FirstWord(name.substr(0, 30)), 50) + PadRight(std::to_string(number), 20) +
           PadRight(start.substr(0, 3), 10) + std::to_string(length).substr(0, 3);
}

int FlagToDigit(bool flag) {
    return flag ? 1 : 0;
}

bool DigitToFlag(int digit) {
    return digit == 1;
}

std::string BuildOptionFlags(const ConversionOptions& o) {
    // This order fixes the column of each option: the first digit stands in column 7 and the 13th,
    // DeleteOriginal, in column 7 + 2 * 12 = 31. Reordering would change the meaning of saved
    // configurations.
    const bool flags[] = {o.WindowsUmlauts, o.DosUmlauts,      o.SepSemicolon, o.SepTab,
                          o.SepComma,       o.SepOther,        o.UseHeadings,  o.QuoteData,
                          o.TrimBlanks,     o.ExtraConversion, o.UseExtension, o.OneFile,
                          o.DeleteOriginal};
    std::string digits;
    for (bool flag : flags) {
        if (!digits.empty())
            digits += ' ';
        digits += std::to_string(FlagToDigit(flag));
    }
    return digits;
}

std::string MakeOptionsLine(const ConversionOptions& options) {
    // Prefix and digits take 6 + 25 = 31 characters, so the separator starts in column 35 and the
    // extension in column 37.
    return PadRight(std::string(kOptionsPrefix) + BuildOptionFlags(options), 34) +
           PadRight(options.OtherSeparator, 2) + options.Extension;
}

} // namespace config
