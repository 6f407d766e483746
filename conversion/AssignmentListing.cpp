/*
 * Fills the dialog's program and configuration lists by reading the first lines of the files found
 * in the two directories. Both listings append to the caller's vector without clearing it, so the
 * dialog empties its lists first. The key taken from a program entry links the two, as it is
 * compared with the source file named in each configuration.
 */
#include "conversion/AssignmentListing.h"

#include "conversion/AssignmentFile.h"
#include "conversion/FileListing.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"

namespace paths = platform::paths;

namespace {

// Lines 1 and 2 of a text file; empty where the file ends earlier.
void ReadHead(const std::string& path, std::string& first, std::string* second) {
    platform::TextReader reader(path);
    // The second line is tried only if the first exists, so a short file leaves the caller's empty
    // string as it is.
    if (reader.ReadLine(first) && second != nullptr)
        reader.ReadLine(*second);
    reader.Close();
}

// The text after the last directory separator: "\" and ":" of configurations made on Windows,
// "/" of ours.
std::string FileNameOfSource(const std::string& source) {
    // "C:\a\P1.due" gives "P1.due"; a name without a separator is returned whole.
    const size_t cut = source.find_last_of("\\:/");
    return cut == std::string::npos ? source : source.substr(cut + 1);
}

} // namespace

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
        // Drops columns 1 to 8; a line of 8 characters or fewer yields an empty source.
        const std::string source = first.size() > 8 ? first.substr(8) : std::string();
        if (paths::AsciiUpper(FileNameOfSource(source)) == key)
            configs.push_back(name);
    }
}
