#include "conversion/AssignmentFile.h"

#include "platform/InOutError.h"
#include "platform/Paths.h"
#include "platform/ScratchFile.h"
#include "platform/TextFile.h"

#include <algorithm>

namespace paths = platform::paths;

namespace {

constexpr char kProgramPrefix[] = "WZ: ";
constexpr char kAssignmentPrefix[] = " kfg: ";

// Columns `from` (1-based) on, at most `count` characters; shorter when the line is.
std::string Columns(const std::string& text, size_t from, size_t count) {
    return from - 1 < text.size() ? text.substr(from - 1, count) : std::string();
}

std::string FirstWordOf(const std::string& text) {
    return text.substr(0, text.find(' '));
}

// The program line of `key` for the writers and the dialog's reader: its columns 5 to 25.
bool ProgramLineOf(const std::string& line, const std::string& key) {
    return IsProgramLine(line) && Columns(line, 5, 21) == key;
}

// The program line of `key` for the test before adding: the first word from column 5 on.
bool HoldsKey(const std::string& line, const std::string& key) {
    return IsProgramLine(line) && FirstWordOf(Columns(line, 5, std::string::npos)) == key;
}

std::vector<std::string> ReadLines(const std::string& path) {
    platform::TextReader reader(path);
    std::vector<std::string> lines;
    std::string line;
    while (reader.ReadLine(line))
        lines.push_back(line);
    reader.Close();
    return lines;
}

// Writes `lines` (each ended CR LF) to a scratch file beside `path` and renames it over `path`,
// so the file is replaced whole or not at all. A write-protected file is refused, as erasing
// it would be; a link is followed, so it keeps naming the file. Errors name `path` as the
// program knows it.
void ReplaceFile(const std::string& path, const std::vector<std::string>& lines) {
    std::string content;
    for (const std::string& line : lines) {
        content += line;
        content += "\r\n";
    }
    if (const int code = platform::ReplaceWholeFile(path, content); code != 0)
        throw platform::InOutError(code, path);
}

} // namespace

std::string AssignmentFilePath(const std::string& convertDir) {
    return paths::Join(convertDir, kAssignmentFileName);
}

std::string DescriptionKey(const std::string& fileName) {
    return FirstWordOf(fileName.substr(0, 12));
}

std::string ProgramEntry(const std::string& descriptionLine2, const std::string& fileName) {
    std::string entry = descriptionLine2.substr(0, 21);
    entry.resize(50, ' ');
    return entry + fileName;
}

std::string EntryKey(const std::string& programEntry) {
    return FirstWordOf(Columns(programEntry, 51, 12));
}

bool IsProgramLine(const std::string& line) {
    return line.compare(0, 3, "WZ:") == 0;
}

bool IsAssignmentLine(const std::string& line) {
    return line.compare(0, 5, " kfg:") == 0;
}

std::string AssignedName(const std::string& assignmentLine) {
    return Columns(assignmentLine, 7, std::string::npos);
}

bool IsConfigurationName(const std::string& name) {
    if (name.find_first_of("/\\:") != std::string::npos || name.find("..") != std::string::npos)
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

void EnsureAssignmentFile(const std::string& convertDir,
                          const std::vector<std::string>& programEntries) {
    const std::string path = AssignmentFilePath(convertDir);
    if (paths::FileExists(path)) {
        platform::TextReader reader(path);
        std::string first;
        reader.ReadLine(first);
        reader.Close();
        if (IsProgramLine(first))
            return;
    }
    std::vector<std::string> lines;
    for (const std::string& entry : programEntries)
        lines.push_back(kProgramPrefix + EntryKey(entry));
    ReplaceFile(path, lines);
}

void AddNewPrograms(const std::string& convertDir, const std::vector<std::string>& programEntries) {
    const std::string path = AssignmentFilePath(convertDir);
    std::vector<std::string> lines = ReadLines(path);
    const size_t known = lines.size();
    for (const std::string& entry : programEntries) {
        const std::string key = EntryKey(entry);
        bool present = false;
        for (size_t i = 0; i < known && !present; ++i)
            present = HoldsKey(lines[i], key);
        if (!present)
            lines.push_back(kProgramPrefix + key);
    }
    // The whole file is written anew, so a last line without its line end gets one instead of
    // running into the first added line.
    if (lines.size() > known)
        ReplaceFile(path, lines);
}

bool IsProgramAssigned(const std::string& convertDir, const std::string& key) {
    bool found = false;
    for (const std::string& line : ReadLines(AssignmentFilePath(convertDir)))
        found = found || HoldsKey(line, key);
    return found;
}

void StoreAssignment(const std::string& convertDir, const std::string& programEntry,
                     const std::optional<std::string>& config) {
    const std::string path = AssignmentFilePath(convertDir);
    const std::string key = EntryKey(programEntry);
    const std::vector<std::string> lines = ReadLines(path);
    std::vector<std::string> result;
    for (size_t i = 0; i < lines.size(); ++i) {
        result.push_back(lines[i]);
        if (!ProgramLineOf(lines[i], key))
            continue;
        if (config)
            result.push_back(kAssignmentPrefix + *config);
        // The line after it is never taken for a program line of its own.
        if (++i < lines.size() && !IsAssignmentLine(lines[i]))
            result.push_back(lines[i]);
    }
    ReplaceFile(path, result);
}

std::string ReadAssignment(const std::string& convertDir, const std::string& programEntry) {
    const std::string key = EntryKey(programEntry);
    const std::vector<std::string> lines = ReadLines(AssignmentFilePath(convertDir));
    std::string result;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!ProgramLineOf(lines[i], key))
            continue;
        if (++i < lines.size() && IsAssignmentLine(lines[i]))
            result = AssignedName(lines[i]);
    }
    return result;
}
