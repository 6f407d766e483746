/*
 * Finds leftover scratch files by reading the process number out of each name, and unlinks those
 * whose process is gone once their type and owner have been checked.
 */
#include "platform/ScratchFileCleanup.h"

#include "platform/Process.h"

#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform {

namespace {

// Ten digits at most stay far inside 64 bits, so std::stoll cannot throw for range.
constexpr size_t kMaxProcessDigits = 10;

bool AllDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

std::optional<int64_t> ScratchFileProcess(const std::string& fileName) {
    const std::string suffix = ".tmp";
    if (fileName.size() <= 1 + suffix.size() || fileName[0] != '.' ||
        fileName.compare(fileName.size() - suffix.size(), suffix.size(), suffix) != 0)
        return std::nullopt;
    // <name>.<pid>.<n>: the name itself may hold dots, the two numbers do not.
    const std::string inner = fileName.substr(1, fileName.size() - 1 - suffix.size());
    const size_t numberDot = inner.rfind('.');
    // A dot at 0 leaves no room for a process number, and numberDot - 1 would wrap round to a
    // search from the end.
    if (numberDot == std::string::npos || numberDot == 0 || !AllDigits(inner.substr(numberDot + 1)))
        return std::nullopt;
    const size_t processDot = inner.rfind('.', numberDot - 1);
    if (processDot == std::string::npos || processDot == 0)
        return std::nullopt;
    // For .a.b.812.3.tmp, inner is a.b.812.3 with its last dots at 7 and 3, which gives 812.
    const std::string process = inner.substr(processDot + 1, numberDot - processDot - 1);
    if (!AllDigits(process) || process.size() > kMaxProcessDigits)
        return std::nullopt;
    const int64_t pid = std::stoll(process);
    return pid > 0 ? std::optional<int64_t>(pid) : std::nullopt;
}

void RemoveStaleScratchFiles(const std::string& dir) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::optional<int64_t> pid = ScratchFileProcess(entry.path().filename().string());
        if (!pid || ProcessRunning(*pid))
            continue;
        const std::string path = entry.path().string();
        struct stat st {};
        // lstat looks at the entry itself, so a symbolic link with a fitting name fails S_ISREG
        // and stays.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        ::unlink(path.c_str());
    }
}

} // namespace platform
