#include "conversion/DeviceDescription.h"

#include "conversion/TextColumns.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"
#include "text/TextHelpers.h"

#include <algorithm>

namespace {

std::string LastThreeUpper(const std::string& path) {
    return platform::paths::AsciiUpper(path.size() > 3 ? path.substr(path.size() - 3) : path);
}

} // namespace

DescriptionLayout LayoutOf(const std::string& descriptionPath) {
    return LastThreeUpper(descriptionPath) == "DUE" ? DescriptionLayout::Due
                                                    : DescriptionLayout::Dts;
}

bool IsDtsPath(const std::string& descriptionPath) {
    return LastThreeUpper(descriptionPath) == "DTS";
}

std::string RecordCodeOf(std::string_view line) {
    // The closing quote tells the code's length: "ABC" in quotes has it in column 5 and gives ABC,
    // "AB" in quotes has it in column 4 and gives AB.
    const bool threeCharacters = line.size() >= 5 && line[4] == '"';
    return std::string(columns::Copy(line, 2, threeCharacters ? 3 : 2));
}

std::string MakeRecordTypeEntry(const std::string& name, int number, const std::string& code) {
    return PadRight(name, 50) + PadRight(std::to_string(number), 20) + code;
}

std::optional<ExtractedField> ExtractField(std::string_view line, DescriptionLayout layout,
                                           char terminator) {
    const std::string_view rest = columns::From(line, 11);
    // A mark that is not found yields npos, the largest value, so the minimum is the first mark
    // present; with neither, the name runs to the line's end.
    const size_t end = std::min(rest.find(terminator), rest.find(".."));
    const std::string_view name = rest.substr(0, end);
    if (name.empty())
        return std::nullopt;
    ExtractedField field;
    field.name = std::string(name.substr(0, 30));
    const std::string_view start = columns::Copy(line, 6, 3);
    field.start = layout == DescriptionLayout::Due
                      ? std::string(start)
                      : std::to_string(columns::LeadingNumber(start) + 1);
    // The number of characters before the length part: a ".due" line of 35 characters gives 35 -
    // 31 = 4, one of 31 or fewer gives 0.
    const size_t placeholder = layout == DescriptionLayout::Due ? 31 : 43;
    field.length = line.size() > placeholder ? static_cast<long>(line.size() - placeholder) : 0;
    return field;
}

DescriptionFields DescriptionFields::Read(const std::string& path, DescriptionLayout layout,
                                          char terminator) {
    DescriptionFields d;
    platform::TextReader in(path);
    std::string line;
    bool inRun = false;
    while (in.ReadLine(line)) {
        line = OemToAnsiLine(line);
        const size_t index = d.lineCount_++;
        d.linesByWord_[FirstWord(line)].push_back(index);
        if (!IsFieldLine(line)) {
            if (inRun)
                d.runs_.back().endLine = index;
            inRun = false;
            continue;
        }
        if (!inRun)
            d.runs_.push_back({index, 0, d.fields_.size(), 0});
        inRun = true;
        if (std::optional<ExtractedField> field = ExtractField(line, layout, terminator)) {
            d.fields_.push_back(std::move(*field));
            ++d.runs_.back().fieldCount;
        }
    }
    in.Close();
    if (inRun)
        d.runs_.back().endLine = d.lineCount_;
    return d;
}

std::vector<ExtractedField> DescriptionFields::Of(const std::string& name) const {
    std::vector<ExtractedField> result;
    const auto lines = linesByWord_.find(name);
    if (lines == linesByWord_.end())
        return result;
    size_t searchFrom = 0;
    for (const size_t line : lines->second) {
        if (line < searchFrom)
            continue;
        const auto run = std::lower_bound(runs_.begin(), runs_.end(), line,
                                          [](const Run& r, size_t l) { return r.startLine < l; });
        if (run == runs_.end())
            break;
        const auto first = fields_.begin() + static_cast<std::ptrdiff_t>(run->firstField);
        result.insert(result.end(), first, first + static_cast<std::ptrdiff_t>(run->fieldCount));
        if (run->endLine == lineCount_)
            break;
        searchFrom = run->endLine + 1;
    }
    return result;
}
