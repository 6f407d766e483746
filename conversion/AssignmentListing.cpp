#include "conversion/AssignmentListing.h"

#include "conversion/AssignmentFile.h"
#include "conversion/DescriptionLookup.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;
namespace paths = platform::paths;

namespace {

bool NameOrder(const std::string& a, const std::string& b) {
    const std::string la = paths::AsciiLower(a);
    const std::string lb = paths::AsciiLower(b);
    return la != lb ? la < lb : a < b;
}

// A file to read: a regular file or a link to one. A dangling link is kept, so that reading it
// names it in the error instead of passing over it in silence.
bool Readable(const fs::directory_entry& entry) {
    std::error_code error;
    const fs::file_type type = entry.status(error).type();
    return type == fs::file_type::regular || type == fs::file_type::not_found;
}

// Lines 1 and 2 of a text file; empty where the file ends earlier.
void ReadHead(const std::string& path, std::string& first, std::string* second) {
    platform::TextReader reader(path);
    if (reader.ReadLine(first) && second != nullptr)
        reader.ReadLine(*second);
    reader.Close();
}

// The text after the last directory separator: "\" and ":" of configurations made on Windows,
// "/" of ours.
std::string FileNameOfSource(const std::string& source) {
    const size_t cut = source.find_last_of("\\:/");
    return cut == std::string::npos ? source : source.substr(cut + 1);
}

} // namespace

std::vector<std::string> ListMatchingFiles(const std::string& dir, const std::string& mask) {
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator it(dir, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (MatchesFileMask(name, mask) && Readable(*it))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end(), NameOrder);
    return names;
}

void ListDevicePrograms(const std::string& presetDir, std::vector<std::string>& entries) {
    for (const char* mask : {"*.due", "*.dts"}) {
        for (const std::string& name : ListMatchingFiles(presetDir, mask)) {
            std::string first;
            std::string second;
            ReadHead(paths::Join(presetDir, name), first, &second);
            entries.push_back(ProgramEntry(second, name));
        }
    }
}

void ListConversions(const std::string& convertDir, const std::string& programEntry,
                     std::vector<std::string>& configs) {
    const std::string key = paths::AsciiUpper(EntryKey(programEntry));
    for (const std::string& name : ListMatchingFiles(convertDir, "*.kfg")) {
        std::string first;
        ReadHead(paths::Join(convertDir, name), first, nullptr);
        const std::string source = first.size() > 8 ? first.substr(8) : std::string();
        if (paths::AsciiUpper(FileNameOfSource(source)) == key)
            configs.push_back(name);
    }
}
