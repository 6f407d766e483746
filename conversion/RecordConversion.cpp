#include "conversion/RecordConversion.h"

#include "conversion/ConfigFormat.h"
#include "conversion/FileReplacement.h"
#include "conversion/StoredFileReader.h"
#include "conversion/TextColumns.h"
#include "platform/CodePage.h"
#include "platform/TextFile.h"
#include "receiver/Common.h"

#include <cstring>

namespace {

std::string Word(std::string_view text) {
    return FirstWord(std::string(text));
}

// OEM to ANSI as OemToAnsiLine does it, in place on the end of `out` from `from` on: a NUL byte
// ends the line.
void OemToAnsiTail(std::string& out, size_t from) {
    static const std::array<char, 256> kTable = [] {
        std::array<char, 256> table{};
        for (int c = 0; c < 256; ++c)
            table[c] = static_cast<char>(platform::OemToAnsi(static_cast<unsigned char>(c)));
        return table;
    }();
    const size_t nul = out.find('\0', from);
    if (nul != std::string::npos)
        out.resize(nul);
    for (size_t i = from; i < out.size(); ++i)
        out[i] = kTable[static_cast<unsigned char>(out[i])];
}

bool IsBlankOrControl(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

std::string_view Trimmed(std::string_view value) {
    while (!value.empty() && IsBlankOrControl(value.front()))
        value.remove_prefix(1);
    while (!value.empty() && IsBlankOrControl(value.back()))
        value.remove_suffix(1);
    return value;
}

// Output is collected and handed to the file in large pieces.
constexpr size_t kFlushSize = 1 << 18;

} // namespace

ConversionOptions LoadConversionFlags(const std::string& configPath) {
    platform::TextReader in(configPath);
    std::string line;
    std::string optionsLine;
    while (in.ReadLine(line))
        if (config::IsOptionsLine(line)) {
            optionsLine = line;
            break;
        }
    in.Close();
    ConversionOptions o;
    o.WindowsUmlauts = columns::IsOne(optionsLine, 7);
    o.UseHeadings = columns::IsOne(optionsLine, 19);
    o.QuoteData = columns::IsOne(optionsLine, 21);
    o.TrimBlanks = columns::IsOne(optionsLine, 23);
    o.ExtraConversion = columns::IsOne(optionsLine, 25);
    o.UseExtension = columns::IsOne(optionsLine, 27);
    o.OneFile = columns::IsOne(optionsLine, 29);
    o.DeleteOriginal = columns::IsOne(optionsLine, 31);
    o.Extension = o.UseExtension ? std::string(columns::Copy(optionsLine, 37, 3)) : "TXT";
    return o;
}

std::string ReadSeparator(const std::string& configPath) {
    platform::TextReader in(configPath);
    std::string separator = " ";
    std::string line;
    while (in.ReadLine(line)) {
        if (!config::IsOptionsLine(line))
            continue;
        if (columns::IsOne(line, 11))
            separator = ";";
        if (columns::IsOne(line, 13))
            separator = "\t";
        if (columns::IsOne(line, 15))
            separator = ".";
        if (columns::IsOne(line, 17))
            separator = std::string(columns::Copy(line, 35, 1));
    }
    in.Close();
    return separator;
}

RecordTypes RecordTypes::Read(const std::string& configPath, TDescriptionKind kind) {
    RecordTypes types;
    types.codeWidth_ = kind == dkDue ? 1 : 2;
    types.byCode_.assign(size_t{1} << (8 * types.codeWidth_), -1);
    platform::TextReader in(configPath);
    std::string line;
    bool more = in.ReadLine(line);
    while (more) {
        if (!config::IsSectionLine(line)) {
            more = in.ReadLine(line);
            continue;
        }
        Section section;
        section.name = Word(columns::Copy(line, 5, 30));
        const std::string_view code = columns::Copy(line, 76, static_cast<long>(types.codeWidth_));
        // A section line too short to hold the compared code agrees with no data line.
        const bool hasCode = code.size() == types.codeWidth_;
        const size_t index = hasCode ? types.Index(code) : 0;
        // A section's fields are the field lines right after it; any other line ends it.
        while ((more = in.ReadLine(line)) && config::IsFieldLine(line)) {
            if (!config::IsChosenFieldLine(line))
                continue;
            section.fields.push_back({Word(columns::Copy(line, 6, 30)),
                                      columns::LeadingNumber(columns::Copy(line, 76, 3)),
                                      columns::LeadingNumber(columns::Copy(line, 86, 3))});
        }
        if (hasCode && types.byCode_[index] < 0)
            types.byCode_[index] = static_cast<int>(types.sections_.size());
        types.sections_.push_back(std::move(section));
    }
    in.Close();
    return types;
}

size_t RecordTypes::Index(std::string_view code) const {
    size_t index = 0;
    for (char c : code)
        index = (index << 8) | static_cast<unsigned char>(c);
    return index;
}

const RecordTypes::Section* RecordTypes::SectionFor(std::string_view line) const {
    if (line.size() < 1 + codeWidth_)
        return nullptr;
    const int section = byCode_[Index(line.substr(1, codeWidth_))];
    return section < 0 ? nullptr : &sections_[static_cast<size_t>(section)];
}

RecordConverter::RecordConverter(const RecordTypes& types, const ConversionOptions& options,
                                 std::string separator, TDescriptionKind kind)
    : types_(types), options_(options), separator_(std::move(separator)), kind_(kind) {
    AppendPiece("///", emptyHeading_);
    for (const RecordTypes::Section& section : types_.Sections()) {
        std::string heading = emptyHeading_;
        for (const RecordTypes::Field& field : section.fields) {
            heading += separator_;
            AppendPiece(field.name, heading);
        }
        headings_.push_back(std::move(heading));
        std::string name;
        AppendPiece(section.name, name);
        names_.push_back(std::move(name));
    }
    headingLine_ = &emptyHeading_;
    recordName_ = &noName_;
}

void RecordConverter::AppendPiece(std::string_view piece, std::string& out) const {
    if (options_.QuoteData)
        out += '"';
    out += piece;
    if (options_.QuoteData)
        out += '"';
}

bool RecordConverter::AppendDataLine(std::string_view line, std::string& out) {
    const RecordTypes::Section* section = types_.SectionFor(line);
    if (section == nullptr) {
        headingLine_ = &emptyHeading_;
        return false;
    }
    const size_t index = static_cast<size_t>(section - types_.Sections().data());
    headingLine_ = &headings_[index];
    recordName_ = &section->name;
    if (section->fields.empty())
        return false;
    out += names_[index];
    for (const RecordTypes::Field& field : section->fields) {
        out += separator_;
        std::string_view value = columns::Copy(line, field.start, field.length);
        if (options_.TrimBlanks)
            value = Trimmed(value);
        AppendPiece(value, out);
    }
    return true;
}

std::string RecordConverter::ConvertLine(std::string_view line) {
    std::string out;
    AppendDataLine(line, out);
    return out;
}

void RecordConverter::AppendHeaderLine(std::string_view record, std::string& out) const {
    static constexpr long kDue[3][2] = {{3, 12}, {15, 6}, {21, 21}};
    static constexpr long kDts[3][2] = {{4, 12}, {24, 6}, {30, 21}};
    const auto& pieces = kind_ == dkDue ? kDue : kDts;
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            out += separator_;
        AppendPiece(columns::Copy(record, pieces[i][0], pieces[i][1]), out);
    }
}

std::string RecordConverter::HeaderLine(std::string_view record) const {
    std::string out;
    AppendHeaderLine(record, out);
    return out;
}

void ConvertRecords(const std::string& storedPath, const std::string& configPath,
                    TDescriptionKind kind, const ConversionOptions& options,
                    const std::string& separator, const std::string& recordPrefix,
                    const std::string& convertedPath) {
    StoredFileReader in(storedPath);
    const RecordTypes types = RecordTypes::Read(configPath, kind);
    RecordConverter converter(types, options, separator, kind);
    FileReplacement file(convertedPath);
    std::string out;
    out.reserve(kFlushSize + 4096);
    std::string data;

    std::string_view line;
    std::string first(in.ReadLine(line) ? line : std::string_view());
    if (options.WindowsUmlauts)
        first = OemToAnsiLine(first);
    converter.AppendHeaderLine(first, out);
    out += "\r\n";

    bool headingWritten = false;
    std::string lastHeading;
    while (in.ReadLine(line)) {
        if (line.substr(0, 2) == recordPrefix) {
            // Later header lines are written as read.
            converter.AppendHeaderLine(line, out);
            out += "\r\n";
        } else {
            data.clear();
            if (converter.AppendDataLine(line, data)) {
                if (options.UseHeadings &&
                    (!headingWritten || converter.RecordName() != lastHeading)) {
                    const size_t from = out.size();
                    out += converter.HeadingLine();
                    if (options.WindowsUmlauts)
                        OemToAnsiTail(out, from);
                    out += "\r\n";
                    lastHeading = converter.RecordName();
                    headingWritten = true;
                }
                const size_t from = out.size();
                out += data;
                if (options.WindowsUmlauts)
                    OemToAnsiTail(out, from);
                out += "\r\n";
            }
        }
        if (out.size() >= kFlushSize) {
            file.Write(out);
            out.clear();
        }
    }
    file.Write(out);
    file.Commit();
}
