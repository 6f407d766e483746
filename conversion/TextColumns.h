#pragma once

#include <string>
#include <string_view>

// Column access for the fixed-column files of the conversion. Columns count from 1.
namespace columns {

// `count` characters from column `from` on, fewer where the text ends earlier; a start below 1
// counts as 1, a start beyond the end gives the empty text (the run time's copy rule).
inline std::string_view Copy(std::string_view text, long from, long count) {
    if (from < 1)
        from = 1;
    if (count <= 0 || static_cast<size_t>(from) > text.size())
        return {};
    return text.substr(static_cast<size_t>(from - 1), static_cast<size_t>(count));
}
// Everything from column `from` on.
std::string_view From(std::string_view text, long from);
// True when `text` begins with `prefix`.
inline bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}
// The whole number at the start of `text`: leading blanks skipped, digits taken up to the first
// character that is no digit; 0 without a digit. Saturates instead of overflowing.
long LeadingNumber(std::string_view text);
// The character in column `column` is "1".
inline bool IsOne(std::string_view text, long column) {
    return column >= 1 && static_cast<size_t>(column) <= text.size() && text[column - 1] == '1';
}

} // namespace columns
