#include "conversion/DeviceDescription.h"

#include "conversion/TextColumns.h"
#include "platform/Paths.h"
#include "text/TextHelpers.h"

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
    const bool threeCharacters = line.size() >= 5 && line[4] == '"';
    return std::string(columns::Copy(line, 2, threeCharacters ? 3 : 2));
}

std::string MakeRecordTypeEntry(const std::string& name, int number, const std::string& code) {
    return PadRight(name, 50) + PadRight(std::to_string(number), 20) + code;
}

std::optional<ExtractedField> ExtractField(std::string_view line, DescriptionLayout layout,
                                           char terminator) {
    const std::string_view rest = columns::From(line, 11);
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
    const size_t placeholder = layout == DescriptionLayout::Due ? 31 : 43;
    field.length = line.size() > placeholder ? static_cast<long>(line.size() - placeholder) : 0;
    return field;
}
