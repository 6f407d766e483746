#pragma once

#include <optional>
#include <string>

// The name of the converted file of a stored file: when the stored file's name has an extension
// (a "." in its file-name part), that extension is replaced by `extension`, otherwise "." and
// `extension` are appended ("00000017.MDE" -> "00000017.TXT", "AB" -> "AB.TXT"). Nothing when
// the extension would lead elsewhere: one holding "/", "\", ":" or a NUL byte.
std::optional<std::string> ConvertedFileName(const std::string& storedPath,
                                             const std::string& extension);
