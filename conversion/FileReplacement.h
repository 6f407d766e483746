#pragma once

#include "platform/ScratchFile.h"

#include <string>
#include <string_view>

// A new version of a file, written under a scratch name beside it and renamed over it once
// complete, so that no reader ever finds half a file and a failure at any step leaves the old
// file as it was. The scratch file is removed unless Commit succeeded. The rename replaces a
// link at the target, never the file it points to. Failures throw platform::InOutError naming
// the target. The target is a CP1252 path (see platform/Paths.h).
class FileReplacement {
public:
    explicit FileReplacement(std::string target);
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    void Write(std::string_view text);     // no line end
    void WriteLine(std::string_view text); // text and CR LF
    // Writes what is left, pushes the file to the disk and renames it over the target; once it
    // has returned, the rename is on the disk as well.
    void Commit();

    const std::string& Target() const { return target_; }

private:
    void Flush();
    void Check(int code) const; // throws for a failure

    std::string target_;
    platform::ScratchFile scratch_;
    std::string buffer_;
    long long written_ = 0;
    long long synced_ = 0; // written out to the disk already up to here
};
