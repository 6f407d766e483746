// The assignment file of any content (hand-edited, or cut short): its readers never fail on it,
// storing a program's configuration gives it back to the dialog and to the conversion run, and
// every line that does not belong to that program's assignment stays as it was.
#include "FuzzInput.h"
#include "conversion/AssignmentFile.h"
#include "conversion/DescriptionLookup.h"
#include "platform/Paths.h"

#include <cstdlib>

namespace {

// A program line of `key` as storing and reading find it: columns 5 to 25 equal the key.
bool Matches(const std::string& line, const std::string& key) {
    return IsProgramLine(line) && line.substr(std::min<size_t>(4, line.size()), 21) == key;
}

// The lines without the assignment lines that follow a program line of `key` (columns 5-25).
std::vector<std::string> OtherLines(const std::vector<std::string>& lines, const std::string& key) {
    std::vector<std::string> kept;
    for (size_t i = 0; i < lines.size(); ++i) {
        kept.push_back(lines[i]);
        if (IsProgramLine(lines[i]) &&
            lines[i].substr(std::min<size_t>(4, lines[i].size()), 21) == key &&
            i + 1 < lines.size()) {
            ++i;
            if (!IsAssignmentLine(lines[i]))
                kept.push_back(lines[i]);
        }
    }
    return kept;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzinput::Reader in(data, size);
    const std::string descriptionName = in.Until('\x01');
    const std::string config = in.Until('\x01');
    const std::string content = in.Rest();

    const std::filesystem::path dir = fuzzinput::ScratchDir() / "konvert";
    std::filesystem::create_directories(dir);
    const std::string convertDir = dir.string() + "/";
    fuzzinput::PutFile(AssignmentFilePath(convertDir), content);

    const std::string entry = ProgramEntry("PROGRAM", descriptionName);
    const std::string key = EntryKey(entry);
    (void)ReadAssignment(convertDir, entry);
    const bool listed = IsProgramAssigned(convertDir, key);
    // The configuration the conversion would open lies in the conversion directory.
    const std::string assigned = FindAssignedConfig(convertDir, descriptionName);
    if (!assigned.empty()) {
        const std::filesystem::path opened =
            std::filesystem::path(platform::paths::FromAnsi(convertDir + assigned))
                .lexically_normal();
        FUZZ_CHECK(opened.parent_path() == dir.lexically_normal());
    }

    const bool plainConfig =
        !config.empty() && config.find_first_of("\r\n") == std::string::npos && config[0] != 26;
    if (!plainConfig)
        return 0;
    const std::vector<std::string> before = fuzzinput::TextLines(content, true);
    // A program line right after one of the same key is taken as that one's old assignment
    // and keeps its own; the file then reads back the later one, as the dialog has it.
    // Likewise a second assignment line after the first becomes the assignment once the first
    // is removed.
    for (size_t i = 1; i < before.size(); ++i) {
        if ((Matches(before[i - 1], key) && Matches(before[i], key)) ||
            (IsAssignmentLine(before[i - 1]) && IsAssignmentLine(before[i])))
            return 0;
    }
    StoreAssignment(convertDir, entry, config);
    const std::vector<std::string> after =
        fuzzinput::TextLines(fuzzinput::GetFile(AssignmentFilePath(convertDir)), true);
    FUZZ_CHECK(OtherLines(after, key) == OtherLines(before, key));
    bool matched = false;
    for (const std::string& line : before)
        matched = matched ||
                  (IsProgramLine(line) && line.substr(std::min<size_t>(4, line.size()), 21) == key);
    FUZZ_CHECK(ReadAssignment(convertDir, entry) == (matched ? config : std::string()));
    FUZZ_CHECK(IsProgramAssigned(convertDir, key) == listed);

    StoreAssignment(convertDir, entry, std::nullopt);
    FUZZ_CHECK(ReadAssignment(convertDir, entry).empty());
    return 0;
}
