#pragma once

#include "platform/TextFile.h"

#include <memory>
#include <string>

// A new version of a file, written under a scratch name beside it and renamed over it once
// complete, so that no reader ever finds half a file and a failure at any step leaves the old
// file as it was. The scratch file is removed unless Commit succeeded. The rename replaces a
// link at the target, never the file it points to. Failures throw platform::InOutError naming
// the target.
class FileReplacement {
public:
    explicit FileReplacement(std::string target);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    void Write(const std::string& text);     // no line end
    void WriteLine(const std::string& text); // text and CR LF
    // Closes the scratch file, pushes it to the disk and renames it over the target.
    void Commit();

    const std::string& Target() const { return target_; }

private:
    std::string target_;
    std::string scratch_;
    std::unique_ptr<platform::TextWriter> out_;
    bool committed_ = false;
};
