#include "DescriptionLookup.h"

#include "conversion/AssignmentFile.h"
#include "platform/InOutError.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"

#include <algorithm>

namespace {

// Columns `from` (1-based) on, at most `count` characters; shorter when the line is.
std::string Columns(const std::string& line, size_t from, size_t count) {
    // The check is needed because substr throws when the start lies beyond the end of the line.
    return from - 1 < line.size() ? line.substr(from - 1, count) : std::string();
}

} // namespace

DescriptionChoice ChooseDescription(const std::string& firstLine) {
    if (firstLine.compare(0, 2, "AD") == 0)
        return {dkDue, "*.due", Columns(firstLine, 21, 21), 21};
    return {dkDts, "*.dts", Columns(firstLine, 30, 20), 20};
}

std::string FindDeviceDescription(const std::string& presetDir, const std::string& mask,
                                  const std::string& key, int width) {
    std::string wanted = key;
    if (wanted.size() < static_cast<size_t>(std::max(width, 0)))
        wanted.resize(static_cast<size_t>(width), ' ');
    for (const std::string& name : ListMatchingFiles(presetDir, mask)) {
        std::string second;
        try {
            platform::TextReader reader(platform::paths::Join(presetDir, name));
            std::string first;
            // A file with fewer than two lines leaves `second` empty, which is too short for any
            // key with a positive width.
            if (reader.ReadLine(first))
                reader.ReadLine(second);
            reader.Close();
        } catch (const platform::InOutError&) {
            continue;
        }
        // A key longer than the width (never made so) could not match.
        if (static_cast<int>(wanted.size()) == width && second.size() >= wanted.size() &&
            second.compare(0, wanted.size(), wanted) == 0)
            return name;
    }
    return {};
}

std::string FindAssignedConfig(const std::string& convertDir, const std::string& descriptionName) {
    const std::string path = AssignmentFilePath(convertDir);
    if (!platform::paths::FileExists(path))
        return {};
    platform::TextReader reader(path);
    std::string result;
    std::string line;
    while (reader.ReadLine(line)) {
        if (!IsProgramLine(line) || Columns(line, 5, 12) != descriptionName)
            continue;
        // The partner is never examined as a program line of its own.
        std::string partner;
        if (!reader.ReadLine(partner))
            break;
        if (IsAssignmentLine(partner)) {
            result = AssignedName(partner);
            break;
        }
    }
    reader.Close();
    // A name that would lead out of the conversion directory is no configuration.
    return IsConfigurationName(result) ? result : std::string();
}
