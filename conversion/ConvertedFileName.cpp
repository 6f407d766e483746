/*
 * Derives the converted file's name from the stored path by text operations alone, without
 * touching the disk.
 */
#include "conversion/ConvertedFileName.h"

std::optional<std::string> ConvertedFileName(const std::string& storedPath,
                                             const std::string& extension) {
    // The explicit length 4 keeps the NUL in the set; without it the string would end before it.
    if (extension.find_first_of(std::string("/\\:\0", 4)) != std::string::npos)
        return std::nullopt;
    const size_t slash = storedPath.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = storedPath.rfind('.');
    // A dot in a directory name does not count: "a.b/C" becomes "a.b/C.TXT".
    const bool hasExtension = dot != std::string::npos && dot >= nameStart;
    return (hasExtension ? storedPath.substr(0, dot) : storedPath) + "." + extension;
}
