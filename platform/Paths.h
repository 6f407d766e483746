#pragma once

#include <string>

namespace platform::paths {

// Paths are byte strings with "/" as separator.
std::string Join(const std::string& dir, const std::string& name); // one "/" between
std::string DirectoryPart(const std::string& path);   // up to, not including, the last "/"
std::string FileNamePart(const std::string& path);    // after the last "/"
std::string Extension(const std::string& path);       // from the last "." of the name, "" if none
bool IsAbsolute(const std::string& path);             // starts with "/"
std::string Absolute(const std::string& path);        // against the current directory, normalised
std::string ProgramDir();                             // directory of the executable, no "/" at end
std::string CurrentDir();                             // no "/" at end (except the root)
bool FileExists(const std::string& path);             // a regular file (or a link to one)
bool DirectoryExists(const std::string& path);
std::string AsciiLower(std::string text);
std::string AsciiUpper(std::string text);
bool EqualsIgnoreCase(const std::string& a, const std::string& b);

} // namespace platform::paths
