#pragma once

#include "conversion/ConversionOptions.h"

#include <string>
#include <string_view>

// The lines of a conversion configuration ("*.kfg" and the editor's working copy "ini.txt"):
//   source: <description path>                   line 1, ANSI
//    list1 / " list2" (or the complete marker)   record-type list headers
//   <RecordTypeEntry>                            list entries, OEM
//   ds: <RecordTypeEntry>                        section line of a record type, OEM
//    fq: <FieldEntry> / " fz: <FieldEntry>"      field not chosen / chosen, OEM
//   butt: <13 digits> <other separator> <ext>    the options line, ANSI, last
// Columns count from 1.
namespace config {

inline constexpr std::string_view kSourcePrefix = "source: ";
inline constexpr std::string_view kList1 = " list1";
inline constexpr std::string_view kList2 = " list2";
inline constexpr std::string_view kSectionPrefix = "ds: ";
inline constexpr std::string_view kOpenFieldPrefix = " fq: ";
inline constexpr std::string_view kChosenFieldPrefix = " fz: ";
inline constexpr std::string_view kOptionsPrefix = "butt: ";

inline bool IsSectionLine(std::string_view line) {
    return line.substr(0, 3) == "ds:";
}
inline bool IsOpenFieldLine(std::string_view line) {
    return line.substr(0, 4) == " fq:";
}
inline bool IsChosenFieldLine(std::string_view line) {
    return line.substr(0, 4) == " fz:";
}
inline bool IsFieldLine(std::string_view line) {
    return IsOpenFieldLine(line) || IsChosenFieldLine(line);
}
inline bool IsOptionsLine(std::string_view line) {
    return line.substr(0, 5) == "butt:";
}
inline bool IsListHeader(std::string_view line) {
    return line.substr(0, 5) == " list";
}

// " list2" followed by "volst" right-aligned in 8 columns: the saved file of a complete
// configuration ("<Alle>" in the editor).
std::string CompleteMarker();

// A FieldEntry: the first word of the name's first 30 characters in 50 columns, the sequence
// number in 20, the first three characters of the start position in 10, the first three digits
// of the length.
std::string MakeFieldEntry(const std::string& name, int number, const std::string& start,
                           long length);

int FlagToDigit(bool flag);
bool DigitToFlag(int digit);
// The 13 option digits joined by single blanks (25 characters), in the order of the options
// line's columns 7, 9, ..., 31.
std::string BuildOptionFlags(const ConversionOptions& options);
// "butt: " and the digits filled to 34 characters, the other separator filled to 2, the
// extension.
std::string MakeOptionsLine(const ConversionOptions& options);

} // namespace config
