#pragma once

#include <QDateTime>
#include <functional>
#include <string>

// The regular file at `existing` holds exactly what `fresh` holds (the file system's names).
// Anything that cannot be read, or is no regular file, counts as other contents.
bool SameContents(const std::string& fresh, const std::string& existing);

// A new version of a file that takes the file's name without replacing other contents: it is
// written in full under a fresh name beside the target, then put in place. A file found at the
// target that holds other contents is first renamed beside itself to a kept name that did not
// exist (platform::KeepBeside, never replacing anything); one with exactly the new contents is
// simply replaced; a directory there stays, and the new version does not take its place. Paths are
// CP1252 (see platform/Paths.h). Failures throw platform::InOutError naming the target. Unless
// PutInPlace succeeded, the fresh file is removed.
class KeepingReplacement {
public:
    explicit KeepingReplacement(std::string target);
    ~KeepingReplacement();
    KeepingReplacement(const KeepingReplacement&) = delete;
    KeepingReplacement& operator=(const KeepingReplacement&) = delete;

    // Where the new version is to be written: an empty file reserved for it, with the target's
    // permissions. A writer may replace it with a file of its own.
    const std::string& Fresh() const { return fresh_; }
    const std::string& Target() const { return target_; }

    // Moves the new version to the target, keeping what was there under a name of the time
    // `when`, and makes both renames durable. `onKept` is told the kept file's path as soon as
    // the earlier file has it, also when a later step fails.
    void PutInPlace(const std::function<void(const std::string& kept)>& onKept,
                    const QDateTime& when = QDateTime::currentDateTime());

private:
    std::string target_;
    std::string fresh_;
};
