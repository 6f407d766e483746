#pragma once

#include <string>

namespace platform {

// Files that must outlive a crash or a kill right after they were written.

// Makes the names in the directory that holds `path` durable: a rename or deletion there survives
// a crash once this has returned 0. Returns 0 or the errno of the failure; a file system that
// cannot sync a directory (EINVAL) has nothing more to do. `path` is the file system's name.
int SyncDirectoryOf(const std::string& path);

// Makes sure an empty mark file of this user is at `path` (CP1252): creates it unless it is
// there, by the rule of the program's own files (FileAccess::Own: never through a link, never
// another user's or a file everyone may write, never waiting on what is no regular file), and
// pushes it to the disk with its name. Returns 0 or the errno of the failure.
int CreateSyncedMark(const std::string& path);

} // namespace platform
