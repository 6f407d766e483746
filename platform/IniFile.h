#pragma once

#include <string>

namespace platform {

// Profile access on one INI file. Every call reads or writes the file anew (no caching).
// Files are bytes in the ANSI code page (CP1252); section and key names match ignoring the case
// of every letter of that code page ("SATZLÄNGE" finds "Satzlänge"); a value is the text after
// the first "=", blanks around it trimmed, one pair of enclosing double quotes removed, at most
// 2047 bytes. A path that is no regular file reads like an unreadable file, without being opened.
// The file's path is CP1252 as well (see Paths.h).
class IniFile {
public:
    explicit IniFile(std::string path) : path_(std::move(path)) {}
    const std::string& path() const { return path_; }

    // Absent key -> def; present key -> its text (an empty text included).
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& def) const;
    // Absent, empty or not a whole number -> def. Decimal (with sign), "0x..." or "$..." hex.
    int ReadInteger(const std::string& section, const std::string& key, int def) const;
    // False when the file is missing; throws InOutError (the platform's error text naming the
    // file) when it exists but cannot be read or is no regular file (a FIFO, a device).
    bool CheckReadable() const;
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
