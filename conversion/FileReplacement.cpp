#include "conversion/FileReplacement.h"

#include "platform/InOutError.h"
#include "platform/Paths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace paths = platform::paths;

namespace {

constexpr size_t kBufferSize = 1 << 16;
// Large files are handed to the disk while they are written: the final sync then waits for
// little, and the dirty pages of one conversion stay few.
constexpr long long kSyncStep = 8LL << 20;

} // namespace

FileReplacement::FileReplacement(std::string target) : target_(std::move(target)) {
    const std::string onDisk = paths::FromAnsi(target_);
    struct stat st {};
    // The new version keeps the permissions of the file it replaces.
    const bool replacesFile = stat(onDisk.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (const int code = scratch_.Create(
            onDisk, replacesFile ? std::optional<mode_t>(st.st_mode & 07777) : std::nullopt);
        code != 0)
        throw platform::InOutError(code, target_);
    buffer_.reserve(kBufferSize);
}

void FileReplacement::Check(int code) const {
    if (code != 0)
        throw platform::InOutError(code, target_);
}

void FileReplacement::Flush() {
    Check(scratch_.Write(buffer_));
    written_ += static_cast<long long>(buffer_.size());
    buffer_.clear();
    if (written_ - synced_ >= kSyncStep) {
        (void)sync_file_range(scratch_.Descriptor(), synced_, written_ - synced_,
                              SYNC_FILE_RANGE_WRITE);
        synced_ = written_;
    }
}

void FileReplacement::Write(std::string_view text) {
    if (buffer_.size() + text.size() > kBufferSize && !buffer_.empty())
        Flush();
    if (text.size() >= kBufferSize) {
        buffer_ = text;
        Flush();
        return;
    }
    buffer_ += text;
}

void FileReplacement::WriteLine(std::string_view text) {
    Write(text);
    Write("\r\n");
}

void FileReplacement::Commit() {
    Flush();
    Check(scratch_.Commit());
}
