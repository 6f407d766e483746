#pragma once

#include <string>

namespace platform {

// Files that must outlive a crash or a kill right after they were written. Names are the file
// system's (see paths::FromAnsi); each call returns 0 or the errno of its failure.

// Pushes the folder that holds `name` to the disk, so that the names in it are there.
int SyncFolderOf(const std::string& name);

// Makes sure an empty mark file of this user is at `name`: creates it unless it is there, never
// through a link and never taking another user's file for it, and pushes it to the disk with its
// name.
int CreateSyncedMark(const std::string& name);

} // namespace platform
