/*
 * Reads and edits INI files as a list of classified lines. Load fetches the bytes, Parse splits
 * them and Classify marks headers and keys; FindKey and ValueOf then answer the reads. A write
 * changes that list and hands it to Store, which replaces the whole file. Lines that are neither
 * header nor key stay in the list as text, so comments and blank lines survive a write.
 */
#include "platform/IniFile.h"
#include "platform/WholeNumber.h"

#include "platform/FileOpen.h"
#include "platform/InOutError.h"
#include "platform/Paths.h"
#include "platform/ScratchFile.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

constexpr size_t kMaxValueLength = 2047;

// Case folding of the ANSI code page (CP1252), as the platform's profile functions compare
// names: every letter with a case pair, not only the ASCII ones.
unsigned char FoldCase(unsigned char c) {
    if (c >= 'A' && c <= 'Z')
        return static_cast<unsigned char>(c + 32);
    // Capitals here sit 32 below their small letters, so 0xC4 becomes 0xE4. 0xD7 is the
    // multiplication sign and has no case; 0xDF, the sharp s, lies outside the range and stays
    // itself.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<unsigned char>(c + 32);
    // These three pairs are 16 apart, for example 0x8A and 0x9A.
    switch (c) {
    case 0x8A: // S with caron
    case 0x8C: // OE
    case 0x8E: // Z with caron
        return static_cast<unsigned char>(c + 16);
    case 0x9F: // Y with diaeresis
        return 0xFF;
    default:
        return c;
    }
}

bool NamesMatch(const std::string& a, const std::string& b) {
    // Folding maps one byte to one byte, so names of different length can't match.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldCase(static_cast<unsigned char>(a[i])) !=
            FoldCase(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Works on the half-open range from..to, and the clamp lets npos mean the end of the text. `from`
// must not lie beyond the end, or substr throws; a caller passing equals + 1 reaches the end at
// most.
std::string Trim(const std::string& text, size_t from = 0, size_t to = std::string::npos) {
    if (to > text.size())
        to = text.size();
    while (from < to && IsBlank(text[from]))
        ++from;
    while (to > from && IsBlank(text[to - 1]))
        --to;
    return text.substr(from, to - from);
}

struct Line {
    enum class Kind { Other, Header, Key };
    std::string text; // without its line end
    Kind kind = Kind::Other;
    std::string name;  // section name of a header, key name of a key line
    size_t equals = 0; // position of the "=" of a key line
};

// Expects one line without its line end. Only the kinds Header and Key get a name; `equals` means
// something for Key alone.
Line Classify(std::string text) {
    Line line;
    line.text = std::move(text);
    const std::string& t = line.text;
    size_t i = 0;
    while (i < t.size() && IsBlank(t[i]))
        ++i;
    if (i == t.size() || t[i] == ';')
        return line;
    if (t[i] == '[') {
        const size_t close = t.find(']', i + 1);
        if (close != std::string::npos) {
            line.kind = Line::Kind::Header;
            line.name = Trim(t, i + 1, close);
        }
        // A line that opens with "[" but has no "]" stays Other, even if it contains "=", so it
        // neither starts a section nor counts as a key.
        return line;
    }
    // The first "=" divides the line: "a=b=c" has the name "a" and the value "b=c".
    const size_t equals = t.find('=');
    if (equals != std::string::npos) {
        line.kind = Line::Kind::Key;
        line.name = Trim(t, 0, equals);
        line.equals = equals;
    }
    return line;
}

// Lines end at LF; a CR before the LF belongs to the line end, so files written with LF alone
// read the same.
std::vector<Line> Parse(const std::string& content) {
    std::vector<Line> lines;
    size_t pos = 0;
    while (pos < content.size()) {
        // A last line without LF still counts, while a final LF adds no empty line after it. In
        // "a\r\nb" the LF is at 2: the CR before it is dropped, giving "a", and the next pass
        // starts at 3 and takes "b" up to the end.
        size_t end = content.find('\n', pos);
        const size_t next = end == std::string::npos ? content.size() : end + 1;
        if (end == std::string::npos)
            end = content.size();
        if (end > pos && content[end - 1] == '\r')
            --end;
        lines.push_back(Classify(content.substr(pos, end - pos)));
        pos = next;
    }
    return lines;
}

// ENOTDIR belongs here because a path that runs through a plain file can't name an existing file
// either.
bool Missing(int error) {
    return error == ENOENT || error == ENOTDIR;
}

// The file's bytes; nullopt when it is missing (no `problem`) or cannot be read (`problem` says
// why). Only a regular file is opened (see OpenFileByName): a FIFO would block the open, a
// device might never end.
std::optional<std::string> Load(const std::string& path,
                                std::optional<InOutError>* problem = nullptr) {
    int fd = -1;
    try {
        fd = OpenFileByName(path, O_RDONLY);
    } catch (const InOutError& error) {
        if (problem != nullptr && !Missing(error.code()))
            problem->emplace(error);
        return std::nullopt;
    }
    std::string content;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // errno has to be taken before close, which may overwrite it.
            if (problem != nullptr)
                problem->emplace(errno, path);
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        content.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return content;
}

// A missing and an unreadable file both give no lines, so plain reads fall back on their defaults.
// CheckReadable is the call that tells the two apart.
std::vector<Line> LoadLines(const std::string& path) {
    const std::optional<std::string> content = Load(path);
    return content ? Parse(*content) : std::vector<Line>{};
}

// Index of the first key line `key` in a section named `section`, or npos.
size_t FindKey(const std::vector<Line>& lines, const std::string& section, const std::string& key) {
    bool inSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Each header decides anew, so a section that appears twice is searched in both places,
        // and keys above the first header are never found.
        if (lines[i].kind == Line::Kind::Header)
            inSection = NamesMatch(lines[i].name, section);
        else if (inSection && lines[i].kind == Line::Kind::Key && NamesMatch(lines[i].name, key))
            return i;
    }
    return std::string::npos;
}

std::string ValueOf(const Line& line) {
    std::string value = Trim(line.text, line.equals + 1);
    // Blanks were trimmed before, so those inside the quotes survive. The size test keeps a single
    // quote character from counting as both ends; two quotes alone give an empty value.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    if (value.size() > kMaxValueLength)
        value.resize(kMaxValueLength);
    return value;
}

bool Store(const std::string& path, const std::vector<Line>& lines) {
    std::string content;
    // Every line gets CR LF, so a file that came with LF alone is converted by its first write,
    // and an unfinished last line is completed.
    for (const Line& line : lines) {
        content += line.text;
        content += "\r\n";
    }
    // Through a scratch file renamed over the old one, so a reader never sees half a file.
    return ReplaceWholeFile(path, content) == 0;
}

} // namespace

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& def) const {
    const std::vector<Line> lines = LoadLines(path_);
    const size_t at = FindKey(lines, section, key);
    return at == std::string::npos ? def : ValueOf(lines[at]);
}

int IniFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
    const std::vector<Line> lines = LoadLines(path_);
    const size_t at = FindKey(lines, section, key);
    if (at == std::string::npos)
        return def;
    return ParseWholeNumber(ValueOf(lines[at])).value_or(def);
}

bool IniFile::CheckReadable() const {
    std::optional<InOutError> problem;
    const bool present = Load(path_, &problem).has_value();
    if (problem)
        throw *problem;
    return present;
}

bool IniFile::SectionExists(const std::string& section) const {
    for (const Line& line : LoadLines(path_)) {
        if (line.kind == Line::Kind::Header && NamesMatch(line.name, section))
            return true;
    }
    return false;
}

bool IniFile::ValueExists(const std::string& section, const std::string& key) const {
    return FindKey(LoadLines(path_), section, key) != std::string::npos;
}

bool IniFile::WriteString(const std::string& section, const std::string& key,
                          const std::string& value) {
    std::optional<InOutError> problem;
    const std::optional<std::string> content = Load(path_, &problem);
    if (problem)
        return false; // rewriting would lose what we cannot read
    // A missing file starts as an empty list, and Store then creates it.
    std::vector<Line> lines = content ? Parse(*content) : std::vector<Line>{};

    const size_t at = FindKey(lines, section, key);
    if (at != std::string::npos) {
        // The key keeps the spelling it has in the file, not the caller's: writing "NAME" over
        // "Name = 1" gives "Name=2" for the value 2.
        lines[at] = Classify(lines[at].name + "=" + value);
        return Store(path_, lines);
    }
    size_t header = std::string::npos;
    for (size_t i = 0; i < lines.size() && header == std::string::npos; ++i) {
        if (lines[i].kind == Line::Kind::Header && NamesMatch(lines[i].name, section))
            header = i;
    }
    if (header == std::string::npos) {
        lines.push_back(Classify("[" + section + "]"));
        lines.push_back(Classify(key + "=" + value));
        return Store(path_, lines);
    }
    size_t insertAfter = header;
    // The new key goes behind the section's last key, ahead of blank lines or comments that trail
    // before the next header. With the header at 3, keys at 4 and 5 and a blank line at 6, it is
    // inserted at 6; a section without keys gets it right below the header.
    for (size_t i = header + 1; i < lines.size() && lines[i].kind != Line::Kind::Header; ++i) {
        if (lines[i].kind == Line::Kind::Key)
            insertAfter = i;
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAfter + 1),
                 Classify(key + "=" + value));
    return Store(path_, lines);
}

bool IniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
    return WriteString(section, key, std::to_string(value));
}

bool IniFile::EraseSection(const std::string& section) {
    std::optional<InOutError> problem;
    const std::optional<std::string> content = Load(path_, &problem);
    // A missing file has nothing to erase and counts as success; one that can't be read is a
    // failure.
    if (!content)
        return !problem;
    std::vector<Line> lines = Parse(*content);
    std::vector<Line> kept;
    bool erasing = false;
    bool erased = false;
    for (Line& line : lines) {
        if (line.kind == Line::Kind::Header) {
            // Everything up to the next header goes with the section, comments included, and so
            // does each further section of the same name.
            erasing = NamesMatch(line.name, section);
            erased = erased || erasing;
        }
        if (!erasing)
            kept.push_back(std::move(line));
    }
    return !erased || Store(path_, kept);
}

} // namespace platform
