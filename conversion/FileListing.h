#pragma once

#include <string>
#include <vector>

// `name` matches the file mask (`*` any run, `?` one character), letters compared without
// regard to case.
bool MatchesFileMask(const std::string& name, const std::string& mask);

// The names of the files in `dir` that match `mask`, in name order (without regard to case;
// names equal so are ordered by their bytes): regular files and links to one. A directory, a
// pipe, a socket or a device of a matching name is no description or configuration and is left
// out (reading a pipe would block). A dangling link stays, so that reading it names it in the
// error. None when `dir` cannot be listed. `dir` and the names are CP1252; a file whose name
// CP1252 cannot hold is left out.
std::vector<std::string> ListMatchingFiles(const std::string& dir, const std::string& mask);
