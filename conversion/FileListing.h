#pragma once

#include <string>
#include <vector>

// `name` matches the file mask (`*` any run, `?` one character), letters compared without
// regard to case.
bool MatchesFileMask(const std::string& name, const std::string& mask);

// The names of the regular files (or links to one) in `dir` that match `mask`, in name order
// (without regard to case; names equal so are ordered by their bytes). A directory, a FIFO or a
// dangling link of a matching name is no description or configuration and is left out. None
// when `dir` cannot be listed.
std::vector<std::string> ListMatchingFiles(const std::string& dir, const std::string& mask);
