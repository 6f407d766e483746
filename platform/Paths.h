#pragma once

#include <optional>
#include <string>

namespace platform::paths {

// Paths are byte strings with "/" as separator, in CP1252 as the settings files, configurations
// and assignment file hold them; the file system names files in UTF-8. A path becomes the name of
// a file only through FromAnsi, and a name from the file system (a listing, a dialog, the command
// line, the environment) enters the program only through ToAnsi. The file operations of the
// platform (IniFile, TextFile and the tests below) take CP1252 paths and convert them themselves.
std::string FromAnsi(const std::string& path);
// Nothing when CP1252 cannot hold the name (a character outside it, or bytes that are no UTF-8):
// no CP1252 text would name that file again.
std::optional<std::string> ToAnsi(const std::string& name);

std::string Join(const std::string& dir, const std::string& name); // one "/" between
std::string DirectoryPart(const std::string& path); // up to, not including, the last "/"
std::string FileNamePart(const std::string& path);  // after the last "/"
std::string Extension(const std::string& path);     // from the last "." of the name, "" if none
bool IsAbsolute(const std::string& path);           // starts with "/"
// Against the current directory, normalised; empty when relative and CurrentDir() is nothing.
std::string Absolute(const std::string& path);
// Directory of the executable, no "/" at end; nothing when CP1252 cannot hold its name.
std::optional<std::string> ProgramDir();
// No "/" at end (except the root); nothing when CP1252 cannot hold its name.
std::optional<std::string> CurrentDir();
bool FileExists(const std::string& path); // a regular file (or a link to one)
bool DirectoryExists(const std::string& path);
std::string AsciiLower(std::string text);
std::string AsciiUpper(std::string text);
bool EqualsIgnoreCase(const std::string& a, const std::string& b);

} // namespace platform::paths
