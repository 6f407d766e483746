// The INI access on any file: reading never fails, and writing one key gives that key back
// while every other line of the file stays as it was.
#include "FuzzInput.h"
#include "platform/IniFile.h"

#include <cstdlib>

namespace {

bool Plain(const std::string& text) {
    return text.find_first_of("\r\n") == std::string::npos;
}

bool Blank(char c) {
    return c == ' ' || c == '\t';
}

bool Trimmed(const std::string& text) {
    return !text.empty() && !Blank(text.front()) && !Blank(text.back());
}

void Check(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzinput::Reader in(data, size);
    const std::string section = in.Until('\x01');
    const std::string key = in.Until('\x01');
    const std::string value = in.Until('\x01');
    const std::string content = in.Rest();

    const std::string path = (fuzzinput::ScratchDir() / "fuzz.ini").string();
    fuzzinput::PutFile(path, content);
    platform::IniFile ini(path);
    const bool present = ini.ReadString(section, key, "a") == ini.ReadString(section, key, "b");
    Check(ini.ValueExists(section, key) == present);
    Check(!present || ini.SectionExists(section));
    (void)ini.ReadInteger(section, key, 7);

    // Names and values the settings dialog can write: one line, no blanks around them, names
    // without the characters that end them, values without a pair of enclosing quotes.
    const bool writable = Plain(section) && Plain(key) && Plain(value) && Trimmed(section) &&
                          Trimmed(key) && section.find(']') == std::string::npos &&
                          key.find('=') == std::string::npos && key[0] != ';' && key[0] != '[' &&
                          (value.empty() || Trimmed(value)) && value.size() <= 2047 &&
                          !(value.size() >= 2 && value.front() == '"' && value.back() == '"');
    if (!writable)
        return 0;
    const std::vector<std::string> oldLines = fuzzinput::SplitLines(content);
    Check(ini.WriteString(section, key, value));
    Check(ini.ReadString(section, key, "\x02") == value);

    // The new file is the old one with exactly one line replaced or added, written with CR LF.
    const std::string written = fuzzinput::GetFile(path);
    const std::vector<std::string> newLines = fuzzinput::SplitLines(written);
    std::string rebuilt;
    for (const std::string& line : newLines)
        rebuilt += line + "\r\n";
    Check(rebuilt == written);
    size_t same = 0;
    while (same < oldLines.size() && same < newLines.size() && oldLines[same] == newLines[same])
        ++same;
    size_t oldEnd = oldLines.size(), newEnd = newLines.size();
    while (oldEnd > same && newEnd > same && oldLines[oldEnd - 1] == newLines[newEnd - 1]) {
        --oldEnd;
        --newEnd;
    }
    Check(newEnd - same <= 2 && oldEnd - same <= 1);
    return 0;
}
