#pragma once

#include <string>

namespace platform {

// Who else may have a hand in a file the program opens by its name.
enum class FileAccess {
    // Any regular file the user names; a link at the name is followed.
    Shared,
    // A file the program creates or rewrites by a fixed name, perhaps in a directory others may
    // write (a shared temp directory): a link at its name is not followed, it must belong to
    // this user and must not be writable by everyone; a new one gets mode 0600.
    Own,
};

// Opens `path` (CP1252) with `flags` (O_RDONLY or O_WRONLY or O_RDWR, with O_CREAT, O_EXCL,
// O_APPEND, O_TRUNC as needed) and returns a blocking, close-on-exec descriptor of a regular
// file. What is not a regular file (a FIFO, a device, a directory), also behind a link, is
// refused without being waited for: a FIFO would hold the open until a peer came, a device might
// never end. O_TRUNC takes effect only once the file has passed. Every refusal and failure throws
// InOutError naming `path` and its reason.
int OpenFileByName(const std::string& path, int flags, FileAccess access = FileAccess::Shared);

} // namespace platform
