/*
 * Turns stored record lines into delimited text by looking up a record's code in a table built
 * from the configuration. RecordTypes::Read parses the configuration once into sections and maps
 * each possible code to a section index. RecordConverter prepares a heading and a name piece per
 * section in the same order as the sections, so one index serves all three. Its Select picks the
 * section for a line and sets the current heading and record name; WriteData then writes that
 * line's values. ConvertRecords drives this over a whole file, collecting output in an OutputBlock
 * that must be flushed before the replacement file is committed.
 */
#include "conversion/RecordConversion.h"

#include "conversion/ConfigFormat.h"
#include "conversion/FileReplacement.h"
#include "conversion/StoredFileReader.h"
#include "conversion/TextColumns.h"
#include "platform/CodePage.h"
#include "platform/TextFile.h"
#include "text/TextHelpers.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace {

std::string Word(std::string_view text) {
    return FirstWord(std::string(text));
}

// Built once at start-up, so a conversion costs one array access per character instead of a
// platform call. Index it through unsigned char: a plain char of 0x80 or above may be negative.
const std::array<char, 256> kOemToAnsi = [] {
    std::array<char, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[c] = static_cast<char>(platform::OemToAnsi(static_cast<unsigned char>(c)));
    return table;
}();

// OEM to ANSI as OemToAnsiLine does it, in place on `length` characters from `text` on, NUL
// bytes included. ASCII stays as it is and is passed over eight bytes at a time.
void OemToAnsiInPlace(char* text, size_t length) {
    // The mask holds the top bit of each of eight bytes; a word that gives 0 under it is pure
    // ASCII. The memcpy reads the word without needing aligned text.
    constexpr uint64_t kHigh = 0x8080808080808080ULL;
    char* p = text;
    char* const end = text + length;
    while (p < end) {
        uint64_t word = 0;
        while (end - p >= 8 && (std::memcpy(&word, p, 8), (word & kHigh) == 0))
            p += 8;
        // The skip may have consumed the text exactly, and then there is no character left to
        // convert.
        if (p == end)
            break;
        *p = kOemToAnsi[static_cast<unsigned char>(*p)];
        ++p;
    }
}

// Output collected in one block of memory and handed to the file in large pieces.
class OutputBlock {
public:
    explicit OutputBlock(FileReplacement& file) : file_(file), data_(new char[capacity_]) {}
    // Room for `n` more characters.
    char* Reserve(size_t n) {
        // The returned pointer holds until the next call that reserves or flushes. Growing
        // discards the old memory, which loses nothing because Flush has just written it out.
        if (size_ + n > capacity_) {
            Flush();
            if (n > capacity_) {
                capacity_ = n;
                data_.reset(new char[capacity_]);
            }
        }
        return data_.get() + size_;
    }
    // `end` must lie in the space handed out by the latest Reserve. Until this call the characters
    // written there do not count, and another Reserve would hand out the same place again.
    void Commit(char* end) { size_ = static_cast<size_t>(end - data_.get()); }
    void Put(std::string_view text) {
        char* to = Reserve(text.size());
        std::memcpy(to, text.data(), text.size());
        size_ += text.size();
    }
    // The text converted from OEM to ANSI. The conversion starts where the text landed, which a
    // flush to make room has moved to the front of the block.
    void PutAnsi(std::string_view text) {
        char* to = Reserve(text.size());
        std::memcpy(to, text.data(), text.size());
        OemToAnsiInPlace(to, text.size());
        size_ += text.size();
    }
    void Flush() {
        file_.Write(std::string_view(data_.get(), size_));
        size_ = 0;
    }

private:
    FileReplacement& file_;
    // Must stay declared before data_: members are initialised in declaration order, and the
    // constructor sizes data_ from this value.
    size_t capacity_ = 1 << 18;
    std::unique_ptr<char[]> data_;
    size_t size_ = 0;
};

// The pieces of a line are short: fixed-size copies (which the compiler makes single moves)
// that overlap in the middle beat a call for them.
char* Put(char* to, std::string_view piece) {
    const char* from = piece.data();
    const size_t n = piece.size();
    // With 11 characters the 8-byte branch copies 0-7 and then 3-10; with 6 the 4-byte branch
    // copies 0-3 and then 2-5. Neither writes past the piece, so the caller needs room for n
    // characters and no more.
    if (n >= 16) {
        std::memcpy(to, from, n);
    } else if (n >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else {
        for (size_t i = 0; i < n; ++i)
            to[i] = from[i];
    }
    return to + n;
}

// The cast keeps characters from 0x80 up, umlauts among them, out of the comparison's range; as
// negative chars they would be trimmed away.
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
        // The tests run in column order without else, so within one line the last column set wins:
        // with 11 and 17 both set, the separator is the character from column 35.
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
    // One entry per possible code: 256 for one character, 65536 for two. Index can therefore never
    // point outside the table.
    types.byCode_.assign(size_t{1} << (8 * types.codeWidth_), -1);
    platform::TextReader in(configPath);
    std::string line;
    // `more` tells whether `line` holds a line not yet examined. The inner loop stops on the line
    // after a section's fields, which may itself open the next section, so the outer loop must
    // look at it before reading on.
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
        // Taken before the field lines are read: `code` is a view into `line`, which the next
        // ReadLine overwrites.
        const size_t index = hasCode ? types.Index(code) : 0;
        // A section's fields are the field lines right after it; any other line ends it.
        while ((more = in.ReadLine(line)) && config::IsFieldLine(line)) {
            // A field line that is not chosen is passed over but does not end the section.
            if (!config::IsChosenFieldLine(line))
                continue;
            section.fields.push_back({Word(columns::Copy(line, 6, 30)),
                                      columns::LeadingNumber(columns::Copy(line, 76, 3)),
                                      columns::LeadingNumber(columns::Copy(line, 86, 3))});
        }
        // The first section with a code keeps it. Later ones, and those without a code, are still
        // stored, but no data line finds them. The size before push_back is the index this section
        // is about to get.
        if (hasCode && types.byCode_[index] < 0)
            types.byCode_[index] = static_cast<int>(types.sections_.size());
        types.sections_.push_back(std::move(section));
    }
    in.Close();
    return types;
}

size_t RecordTypes::Index(std::string_view code) const {
    // The first character becomes the high byte: "01" gives 0x30 * 256 + 0x31 = 12337.
    size_t index = 0;
    for (char c : code)
        index = (index << 8) | static_cast<unsigned char>(c);
    return index;
}

const RecordTypes::Section* RecordTypes::SectionFor(std::string_view line) const {
    // The code begins at the second character, so a line needs at least two characters for dkDue
    // and three for dkDts.
    if (line.size() < 1 + codeWidth_)
        return nullptr;
    const int section = byCode_[Index(line.substr(1, codeWidth_))];
    return section < 0 ? nullptr : &sections_[static_cast<size_t>(section)];
}

// `types` is kept by reference and must outlive the converter. With quotes on, separator ";" and
// fields A and B, a heading becomes "///";"A";"B" with the quotes included.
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
    // Holds the opening quote only; WriteData adds the closing one after the value.
    valuePrefix_ = separator_ + (options_.QuoteData ? "\"" : "");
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

// A line without a section resets the heading to the bare "///" piece but leaves the record name
// of the previous match. A section without chosen fields sets both and still returns null, so the
// caller writes no data line.
const RecordTypes::Section* RecordConverter::Select(std::string_view line) {
    const RecordTypes::Section* section = types_.SectionFor(line);
    if (section == nullptr) {
        headingLine_ = &emptyHeading_;
        return nullptr;
    }
    // The position in the section list is also the index into headings_ and names_. This holds
    // only for a section that came from types_ itself.
    headingLine_ = &headings_[static_cast<size_t>(section - types_.Sections().data())];
    recordName_ = &section->name;
    return section->fields.empty() ? nullptr : section;
}

size_t RecordConverter::DataBound(const RecordTypes::Section& section,
                                  std::string_view line) const {
    // No value is longer than the line.
    return names_[static_cast<size_t>(&section - types_.Sections().data())].size() +
           section.fields.size() * (valuePrefix_.size() + 1 + line.size());
}

// Writes without checking room, so the caller must provide DataBound characters at `p`. No
// terminator is added.
char* RecordConverter::WriteData(const RecordTypes::Section& section, std::string_view line,
                                 char* p) const {
    p = Put(p, names_[static_cast<size_t>(&section - types_.Sections().data())]);
    for (const RecordTypes::Field& field : section.fields) {
        p = Put(p, valuePrefix_);
        std::string_view value = columns::Copy(line, field.start, field.length);
        if (options_.TrimBlanks)
            value = Trimmed(value);
        p = Put(p, value);
        if (options_.QuoteData)
            *p++ = '"';
    }
    return p;
}

void RecordConverter::AppendData(const RecordTypes::Section& section, std::string_view line,
                                 std::string& out) const {
    const size_t start = out.size();
    // Grows to the upper bound first, then cuts back to the end that WriteData reports.
    out.resize(start + DataBound(section, line));
    out.resize(static_cast<size_t>(WriteData(section, line, out.data() + start) - out.data()));
}

bool RecordConverter::AppendDataLine(std::string_view line, std::string& out) {
    const RecordTypes::Section* section = Select(line);
    if (section != nullptr)
        AppendData(*section, line, out);
    return section != nullptr;
}

std::string RecordConverter::ConvertLine(std::string_view line) {
    std::string out;
    AppendDataLine(line, out);
    return out;
}

void RecordConverter::AppendHeaderLine(std::string_view record, std::string& out) const {
    // Pairs of start column and length. For dkDue the pieces adjoin (3-14, 15-20, 21-41); for
    // dkDts columns 16-23 between the first two are left out.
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
    // The input is opened and the configuration read before the replacement is begun, so a failure
    // in either comes before any output work.
    StoredFileReader in(storedPath);
    const RecordTypes types = RecordTypes::Read(configPath, kind);
    RecordConverter converter(types, options, separator, kind);
    FileReplacement file(convertedPath);
    OutputBlock out(file);
    std::string piece;

    std::string_view line;
    // An empty input still gives a header line, built from an empty record.
    std::string first(in.ReadLine(line) ? line : std::string_view());
    if (options.WindowsUmlauts)
        first = OemToAnsiLine(first);
    converter.AppendHeaderLine(first, piece);
    out.Put(piece);
    out.Put("\r\n");

    bool headingWritten = false;
    const RecordTypes::Section* sameName = nullptr;
    std::string lastHeading;
    const bool twoCharacterPrefix = recordPrefix.size() == 2;
    while (in.ReadLine(line)) {
        const bool headerRecord =
            twoCharacterPrefix
                ? line.size() >= 2 && line[0] == recordPrefix[0] && line[1] == recordPrefix[1]
                : line.substr(0, 2) == recordPrefix;
        // Leaves the heading state alone: records of the same type after a header record get no
        // second heading.
        if (headerRecord) {
            // Later header lines are written as read.
            piece.clear();
            converter.AppendHeaderLine(line, piece);
            out.Put(piece);
            out.Put("\r\n");
            continue;
        }
        const RecordTypes::Section* section = converter.Select(line);
        if (section == nullptr)
            continue;
        // A new heading whenever the record type's name changes. `sameName` is a section whose
        // name is known to be the one of the last heading.
        if (options.UseHeadings && section != sameName) {
            // Sections with different codes but the same name share one heading. `headingWritten`
            // is needed for the first one: a record type with an empty name would otherwise equal
            // the initial `lastHeading` and get none.
            if (!headingWritten || converter.RecordName() != lastHeading) {
                if (options.WindowsUmlauts)
                    out.PutAnsi(converter.HeadingLine());
                else
                    out.Put(converter.HeadingLine());
                out.Put("\r\n");
                lastHeading = converter.RecordName();
                headingWritten = true;
            }
            sameName = section;
        }
        // The 2 covers the line end, so the Put after Commit finds its room already there.
        char* from = out.Reserve(converter.DataBound(*section, line) + 2);
        char* end = converter.WriteData(*section, line, from);
        if (options.WindowsUmlauts)
            OemToAnsiInPlace(from, static_cast<size_t>(end - from));
        out.Commit(end);
        out.Put("\r\n");
    }
    // The block does not flush itself when destroyed; without this the last piece would be lacking
    // in the committed file. An exception before Commit skips the replacement.
    out.Flush();
    file.Commit();
}
