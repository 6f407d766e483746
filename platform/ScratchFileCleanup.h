#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The process that a scratch file of CreateScratchBeside belongs to, read from its name
// `.<name>.<pid>.<n>.tmp`; nothing for any other name.
std::optional<int64_t> ScratchFileProcess(const std::string& fileName);

// Removes from `dir` (the file system's name; its subdirectories stay as they are) the scratch
// files that a process which no longer runs has left: a writer that was killed leaves its
// scratch file, while the file it was to replace stays as it was. Only regular files of this
// user are touched; a scratch file of a running process, or of a process number that runs again,
// stays.
void RemoveStaleScratchFiles(const std::string& dir);

} // namespace platform
