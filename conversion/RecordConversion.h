#pragma once

#include "conversion/ConversionOptions.h"
#include "conversion/DescriptionLookup.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

// The record conversion: a stored data file, one record per line, becomes delimited text by the
// rules of a conversion configuration. The configuration files are read as stored (no code-page
// conversion); columns count from 1.

// The options that the first options line ("butt:") of the configuration sets: Windows
// umlauts (column 7), headings (19), quotes (21), trimming (23), the additional conversion (25),
// the extension (27 and 37-39, else "TXT"), one file (29), deleting the original (31). Without an
// options line every flag is off and the extension is "TXT".
ConversionOptions LoadConversionFlags(const std::string& configPath);
// The field separator by every options line in file order, each overriding the earlier ones:
// ";" (column 11), TAB (13), "." (15, the editor's "Komma"), the character in column 35 (17,
// empty when the line is shorter). " " without any.
std::string ReadSeparator(const std::string& configPath);

// The record types of a configuration, read once for a whole conversion.
class RecordTypes {
public:
    struct Field {
        std::string name; // first word of columns 6-35 of its " fz:" line
        long start = 0;   // columns 76-78
        long length = 0;  // columns 86-88
    };
    struct Section {
        std::string name; // first word of columns 5-34 of its "ds:" line
        std::vector<Field> fields;
    };

    // The sections of the configuration at `configPath`. `kind` fixes how much of the record code
    // counts: one character (column 76) for dkDue, two (76-77) for dkDts.
    static RecordTypes Read(const std::string& configPath, TDescriptionKind kind);

    // The section that converts `line`: the first whose code agrees with the line's characters
    // from its second on; none for a line too short to hold the code.
    const Section* SectionFor(std::string_view line) const;
    const std::vector<Section>& Sections() const { return sections_; }
    size_t CodeWidth() const { return codeWidth_; }

private:
    size_t Index(std::string_view code) const;

    std::vector<Section> sections_;
    size_t codeWidth_ = 1;
    std::vector<int> byCode_; // first section per code, -1 for none
};

// Converts the lines of one stored file. The separator and the options stay for the whole run.
class RecordConverter {
public:
    RecordConverter(const RecordTypes& types, const ConversionOptions& options,
                    std::string separator, TDescriptionKind kind);

    // The data line of `line`: the record type's name and the values of its chosen fields,
    // joined by the separator; empty when no section agrees or it has no chosen field. Sets
    // HeadingLine() always and RecordName() when a section agrees.
    std::string ConvertLine(std::string_view line);
    // The header line of a file-header record: three of its pieces joined by the separator.
    std::string HeaderLine(std::string_view record) const;

    const std::string& HeadingLine() const { return *headingLine_; }
    const std::string& RecordName() const { return *recordName_; }

    // ConvertLine in two steps, appending to `out`: the section that makes a data line of
    // `line` (none when the line yields nothing; sets HeadingLine and RecordName), then its data
    // line.
    const RecordTypes::Section* Select(std::string_view line);
    void AppendData(const RecordTypes::Section& section, std::string_view line,
                    std::string& out) const;
    // The same into raw memory: at most DataBound characters from `to` on; the end is returned.
    size_t DataBound(const RecordTypes::Section& section, std::string_view line) const;
    char* WriteData(const RecordTypes::Section& section, std::string_view line, char* to) const;
    bool AppendDataLine(std::string_view line, std::string& out);
    void AppendHeaderLine(std::string_view record, std::string& out) const;

private:
    void AppendPiece(std::string_view piece, std::string& out) const;

    const RecordTypes& types_;
    ConversionOptions options_;
    std::string separator_;
    TDescriptionKind kind_;
    std::vector<std::string> headings_; // heading line per section
    std::vector<std::string> names_;    // name piece per section
    std::string valuePrefix_;           // separator and opening quote before each value
    std::string emptyHeading_;
    std::string noName_;
    const std::string* headingLine_;
    const std::string* recordName_;
};

// Writes the converted text of the stored file at `storedPath` to `convertedPath` (through a
// scratch file beside it, renamed over it when complete; a failure leaves an older file of that
// name as it was). The first line always gives a header line, converted to ANSI with Windows
// umlauts; a later line beginning with `recordPrefix` gives one as read; every other line its
// data line, after a heading line whenever the record type changes (with headings on).
// Memory does not grow with the file. Failures throw platform::InOutError.
void ConvertRecords(const std::string& storedPath, const std::string& configPath,
                    TDescriptionKind kind, const ConversionOptions& options,
                    const std::string& separator, const std::string& recordPrefix,
                    const std::string& convertedPath);
