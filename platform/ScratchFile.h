#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace platform {

// A new version of a file is written under a scratch name beside it, `.<name>.<pid>.<n>.tmp`
// (hidden, and the name of no file of the programs), and renamed over it once complete: no reader
// ever finds half a file, and a failure at any step leaves the old file as it was.

// Makes a scratch file for `target` through `create`, which creates the file under the name it
// is given, exclusively, and returns 0 or the error. A name that is taken (EEXIST) is tried again
// with the next number, 100 times at most. Returns 0 with the name in `scratch`, or the error of
// the last try. A bare name has its scratch file in the current directory. Only ASCII is added to
// `target`, so it may be a CP1252 path or the file system's name alike.
int CreateScratchBeside(const std::string& target,
                        const std::function<int(const std::string& scratch)>& create,
                        std::string& scratch);

// Whether a file must stay as it is rather than be replaced: its mode admits no writing (root
// passes every access check, so the mode is looked at as well), or this user may not write it.
// `st` is what stat() gave for `name`, the file system's name.
bool IsWriteProtected(const std::string& name, const struct stat& st);

// One scratch file on its way to replacing its target. Names are the file system's (see
// paths::FromAnsi). Every call returns 0 or the errno of its failure; after a failure, and when
// destroyed without a successful Commit, the scratch file is closed and removed.
class ScratchFile {
public:
    ScratchFile() = default;
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // Creates the scratch file beside `target`; with `mode` it gets those permissions (the
    // ones of the file it replaces), else the usual ones of a new file.
    int Create(const std::string& target, std::optional<mode_t> mode);
    // Writes all of `data`.
    int Write(std::string_view data);
    // Pushes the file to the disk (a crash then leaves the old file or the new one), closes it
    // and renames it over the target, replacing a link there rather than the file it names. Once
    // it has returned 0 the rename is on the disk too, so the caller may delete what the new
    // version stands for.
    int Commit();

    bool IsOpen() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }

private:
    int Discard(int code);

    std::string target_;
    std::string path_;
    int fd_ = -1;
};

// Replaces the file at `path` (CP1252) whole by `content`, or leaves it as it was. A link there is
// followed, so it keeps naming the file; a write-protected file is refused (EACCES); the new
// version keeps the old one's permissions. Returns 0 or the errno of the failure; no scratch file
// stays behind.
int ReplaceWholeFile(const std::string& path, std::string_view content);

} // namespace platform
