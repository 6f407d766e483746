/*
 * Lists the files of a directory whose names match a mask, in an order that does not depend on the
 * file system. ListMatchingFiles converts each name to CP1252, tests it with the recursive matcher
 * and sorts what remains.
 */
#include "conversion/FileListing.h"

#include "platform/Paths.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool MatchFrom(const std::string& name, size_t n, const std::string& mask, size_t m) {
    while (m < mask.size()) {
        if (mask[m] == '*') {
            // Tries each possible length for the run, the empty one included, and matches the rest
            // of the mask behind it.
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
    // The mask must use up the whole name: "*.due" does not match "A.due.bak".
    return n == name.size();
}

bool NameOrder(const std::string& a, const std::string& b) {
    const std::string la = platform::paths::AsciiLower(a);
    const std::string lb = platform::paths::AsciiLower(b);
    // The byte comparison separates names that differ only in case, so the sorted order is the
    // same on each run.
    return la != lb ? la < lb : a < b;
}

} // namespace

bool MatchesFileMask(const std::string& name, const std::string& mask) {
    return MatchFrom(name, 0, mask, 0);
}

std::vector<std::string> ListMatchingFiles(const std::string& dir, const std::string& mask) {
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator it(platform::paths::FromAnsi(dir), error);
    // An error while advancing ends the loop, and the names gathered until then are still
    // returned.
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        // A name that CP1252 cannot hold could neither be written into a configuration or the
        // assignment file nor name its file again: it is left out.
        const std::optional<std::string> name =
            platform::paths::ToAnsi(it->path().filename().string());
        if (!name)
            continue;
        std::error_code statError;
        // status follows links, so a link counts as what it points to and a dangling one reports
        // not_found.
        const std::filesystem::file_type type = it->status(statError).type();
        if (MatchesFileMask(*name, mask) && (type == std::filesystem::file_type::regular ||
                                             type == std::filesystem::file_type::not_found))
            names.push_back(*name);
    }
    std::sort(names.begin(), names.end(), NameOrder);
    return names;
}
