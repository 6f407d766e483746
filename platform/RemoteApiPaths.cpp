/*
 * Stateless helpers that carry the handheld's naming rules over to a case-sensitive host. A device
 * path is first split into components, then each is looked up in its host folder; listings filter
 * and sort names with the same case folding, so lookup, matching and order agree.
 */
#include "platform/RemoteApiPaths.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace platform::remote {

namespace {

// Folds ASCII only and ignores the locale; bytes from 0x80 up stay as they are.
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    }
    return true;
}

} // namespace

// Empty components are dropped, so "\\a\\\\b" gives "a", "b". "" and "\" give an empty list, which
// is not the refusal.
std::optional<std::vector<std::string>> SplitDevicePath(const std::string& path) {
    if (path.find('\0') != std::string::npos)
        return std::nullopt;
    std::vector<std::string> parts;
    std::string part;
    auto flush = [&]() -> bool {
        if (part == "." || part == "..")
            return false;
        if (!part.empty())
            parts.push_back(part);
        part.clear();
        return true;
    };
    for (const char c : path) {
        if (c == '\\' || c == '/') {
            if (!flush())
                return std::nullopt;
        } else {
            part += c;
        }
    }
    // The last component has no separator after it; this also catches a trailing "..".
    if (!flush())
        return std::nullopt;
    return parts;
}

bool MatchesPattern(const std::string& name, const std::string& pattern) {
    // Matched literally it would demand a dot and miss "README".
    if (pattern == "*.*")
        return true;
    // Greedy match with one back-tracking point: the last "*" seen.
    size_t n = 0, p = 0;
    size_t starP = std::string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string::npos) {
            // Lets the last "*" take one more character and retries. "a*bd" on "abcbd": "b" fits
            // at 1 but "d" fails at 2, so the star grows to "b", then "bc", and "bd" fits at 3.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool NameLess(const std::string& a, const std::string& b) {
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const unsigned char x = static_cast<unsigned char>(Lower(a[i]));
        const unsigned char y = static_cast<unsigned char>(Lower(b[i]));
        if (x != y)
            return x < y;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    // Reached when only case differs: "A" comes before "a", so different names never tie.
    return a < b;
}

std::optional<std::string> FindEntry(const std::string& dir, const std::string& name) {
    struct stat st {};
    if (lstat((dir + "/" + name).c_str(), &st) == 0)
        return name;
    std::optional<std::string> best;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* entry = readdir(d)) {
            const std::string candidate = entry->d_name;
            // Keeping the smallest makes the result independent of readdir's order: "data" finds
            // "DATA" before "Data".
            if (SameIgnoringCase(candidate, name) && (!best || NameLess(candidate, *best)))
                best = candidate;
        }
        closedir(d);
    }
    return best;
}

} // namespace platform::remote
