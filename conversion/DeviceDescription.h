#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// What the conversion reads of a device description ("*.due", "*.dts"): record-type lines with
// their codes and field lines with name, start position and length. All texts here are ANSI
// (the description lines converted from OEM before they are looked at).

// The column layout of field lines.
enum class DescriptionLayout {
    Due, // start: columns 6-8 as they stand; length: the characters from column 32 on
    Dts  // start: the number in columns 6-8 plus 1; length: the characters from column 44 on
};

// ".due" layout exactly when the path's last three characters are "DUE" in any case.
DescriptionLayout LayoutOf(const std::string& descriptionPath);
// The path's last three characters, upper-cased, are "DTS" (the editor's IsDts).
bool IsDtsPath(const std::string& descriptionPath);

// A line that declares a record type: it begins with a double quote.
inline bool IsRecordTypeLine(std::string_view line) {
    return !line.empty() && line[0] == '"';
}
// A field line begins with "Pos".
inline bool IsFieldLine(std::string_view line) {
    return line.substr(0, 3) == "Pos";
}
// The record code of a record-type line: columns 2-4 when column 5 is a double quote, else
// columns 2-3 (fewer where the line is shorter).
std::string RecordCodeOf(std::string_view line);
// A RecordTypeEntry: the name in 50 columns (cut to 50), the sequence number in 20, the code.
std::string MakeRecordTypeEntry(const std::string& name, int number, const std::string& code);

// One field as a field line gives it.
struct ExtractedField {
    std::string name;  // from column 11 to the terminator or "..", cut to 30, blanks kept
    std::string start; // ".due": columns 6-8 as they stand; ".dts": their number plus 1
    long length = 0;   // characters from column 32 (".due") or 44 (".dts") to the line's end
    bool operator==(const ExtractedField&) const = default;
};
// The field of a field line; nothing when its name is empty. `terminator` ends the name
// (":" for ".due" descriptions, "." for ".dts" ones), as does the first "..".
std::optional<ExtractedField> ExtractField(std::string_view line, DescriptionLayout layout,
                                           char terminator);

// The fields of every record name of one description, read in one pass. The fields of a name
// are those of every run of consecutive field lines that follows a line whose first word is the
// name, at or after it; the lines between such a line and its run, and the line that ends the
// run, start no search of their own.
class DescriptionFields {
public:
    // Reads the description at `path`, every line converted from OEM. Failures throw
    // platform::InOutError.
    static DescriptionFields Read(const std::string& path, DescriptionLayout layout,
                                  char terminator);

    // The fields of the record type named `name`, in description order.
    std::vector<ExtractedField> Of(const std::string& name) const;

private:
    struct Run {
        size_t startLine;  // its first field line
        size_t endLine;    // the line after its last field line
        size_t firstField; // index into fields_
        size_t fieldCount;
    };

    std::vector<ExtractedField> fields_;
    std::vector<Run> runs_; // in file order
    size_t lineCount_ = 0;
    std::unordered_map<std::string, std::vector<size_t>> linesByWord_; // in file order
};
