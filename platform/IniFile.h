#pragma once

#include <string>

namespace platform {

// Profile access on one INI file. Every call reads or writes the file anew (no caching).
// Files are bytes in the ANSI code page (CP1252); section and key names match ignoring ASCII
// case; a value is the text after the first "=", blanks around it trimmed, one pair of enclosing
// double quotes removed, at most 2047 bytes.
class IniFile {
public:
    explicit IniFile(std::string path) : path_(std::move(path)) {}
    const std::string& path() const { return path_; }

    // Absent key -> def; present key -> its text (an empty text included).
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& def) const;
    // Absent, empty or not a whole number -> def. Decimal (with sign), "0x..." or "$..." hex.
    int ReadInteger(const std::string& section, const std::string& key, int def) const;
    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;

    // Writes one key, keeping every other byte of the file; creates file and section when
    // missing. The file is written with CR LF via a scratch file and rename(). Returns false
    // when the file cannot be written.
    bool WriteString(const std::string& section, const std::string& key, const std::string& value);
    bool WriteInteger(const std::string& section, const std::string& key, int value);
    // Removes a section with its keys. A missing file is never created, and a file without the
    // section is not rewritten. Returns false when a needed rewrite failed.
    bool EraseSection(const std::string& section);

private:
    std::string path_;
};

} // namespace platform
