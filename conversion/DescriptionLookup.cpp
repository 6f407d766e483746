#include "DescriptionLookup.h"

#include "platform/Paths.h"
#include "platform/TextFile.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

// Columns `from` (1-based) on, at most `count` characters; shorter when the line is.
std::string Columns(const std::string& line, size_t from, size_t count) {
    return from - 1 < line.size() ? line.substr(from - 1, count) : std::string();
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool MatchFrom(const std::string& name, size_t n, const std::string& mask, size_t m) {
    while (m < mask.size()) {
        if (mask[m] == '*') {
            for (size_t rest = n; rest <= name.size(); ++rest)
                if (MatchFrom(name, rest, mask, m + 1))
                    return true;
            return false;
        }
        if (n == name.size() || (mask[m] != '?' && Lower(mask[m]) != Lower(name[n])))
            return false;
        ++n;
        ++m;
    }
    return n == name.size();
}

bool NameOrder(const std::string& a, const std::string& b) {
    const std::string la = platform::paths::AsciiLower(a);
    const std::string lb = platform::paths::AsciiLower(b);
    return la != lb ? la < lb : a < b;
}

// Entries of `dir` whose names match `mask`, of every kind (one that is no readable file fails
// when it is read), in name order; none when `dir` cannot be listed.
std::vector<std::string> MatchingFiles(const std::string& dir, const std::string& mask) {
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator it(dir, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (MatchesFileMask(name, mask))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end(), NameOrder);
    return names;
}

} // namespace

bool MatchesFileMask(const std::string& name, const std::string& mask) {
    return MatchFrom(name, 0, mask, 0);
}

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
    for (const std::string& name : MatchingFiles(presetDir, mask)) {
        platform::TextReader reader(platform::paths::Join(presetDir, name));
        std::string first;
        std::string second;
        if (reader.ReadLine(first))
            reader.ReadLine(second);
        reader.Close();
        // A key longer than the width (never made so) could not match.
        if (static_cast<int>(wanted.size()) == width && second.size() >= wanted.size() &&
            second.compare(0, wanted.size(), wanted) == 0)
            return name;
    }
    return {};
}

std::string FindAssignedConfig(const std::string& convertDir, const std::string& descriptionName) {
    const std::string path = platform::paths::Join(convertDir, "Quorrin32.pkk");
    if (!platform::paths::FileExists(path))
        return {};
    platform::TextReader reader(path);
    std::string result;
    std::string line;
    while (reader.ReadLine(line)) {
        if (line.compare(0, 3, "WZ:") != 0 || Columns(line, 5, 12) != descriptionName)
            continue;
        // The partner is never examined as a program line of its own.
        std::string partner;
        if (!reader.ReadLine(partner))
            break;
        if (partner.compare(0, 5, " kfg:") == 0) {
            result = Columns(partner, 7, std::string::npos);
            break;
        }
    }
    reader.Close();
    return result;
}
