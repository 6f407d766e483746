#include "conversion/AssignmentFile.h"

#include "platform/InOutError.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

[[noreturn]] void Fail(int code, const std::string& path) {
    throw platform::InOutError(code, path);
}

// Writes `lines` (each ended CR LF) to a scratch file beside `path` and renames it over `path`,
// so the file is replaced whole or not at all. A write-protected file is refused, as erasing
// it would be; a link is followed, so it keeps naming the file.
void ReplaceFile(const std::string& path, const std::vector<std::string>& lines) {
    // From here on the file system's names; errors name `path` as the program knows it.
    const std::string onDisk = paths::FromAnsi(path);
    std::string target = onDisk;
    struct stat st {};
    if (lstat(onDisk.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = realpath(onDisk.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    const bool exists = stat(target.c_str(), &st) == 0;
    // Root passes every access check, so the mode is looked at as well.
    if (exists && ((st.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0))
        Fail(EACCES, path);

    std::string content;
    for (const std::string& line : lines) {
        content += line;
        content += "\r\n";
    }

    static std::atomic<unsigned> counter{0};
    std::string dir = paths::DirectoryPart(target);
    if (dir.empty())
        dir = paths::IsAbsolute(target) ? "/" : ".";
    std::string scratch;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        scratch =
            paths::Join(dir, "." + paths::FileNamePart(target) + "." + std::to_string(getpid()) +
                                 "." + std::to_string(counter++) + ".tmp");
        fd = ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            Fail(errno, path);
    }
    if (fd < 0)
        Fail(EEXIST, path);

    int code = 0;
    if (exists && fchmod(fd, st.st_mode & 07777) != 0)
        code = errno;
    for (size_t done = 0; code == 0 && done < content.size();) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            code = n < 0 ? errno : EIO;
        else
            done += static_cast<size_t>(n);
    }
    if (code == 0 && fsync(fd) != 0)
        code = errno;
    if (::close(fd) != 0 && code == 0)
        code = errno;
    if (code == 0 && std::rename(scratch.c_str(), target.c_str()) != 0)
        code = errno;
    if (code != 0) {
        ::unlink(scratch.c_str());
        Fail(code, path);
    }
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
