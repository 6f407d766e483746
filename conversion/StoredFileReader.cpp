#include "conversion/StoredFileReader.h"

#include "platform/FileOpen.h"
#include "platform/InOutError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr size_t kChunk = 1 << 20;

} // namespace

StoredFileReader::StoredFileReader(const std::string& path) : path_(path) {
    const int fd = platform::OpenFileByName(path, O_RDONLY);
    file_ = fdopen(fd, "rb");
    if (file_ == nullptr) {
        const int code = errno;
        ::close(fd);
        throw platform::InOutError(code, path);
    }
    buffer_.resize(kChunk);
}

StoredFileReader::~StoredFileReader() {
    if (file_ != nullptr)
        std::fclose(file_);
}

// Moves what is left to the front, grows the buffer for a line longer than it, and reads more.
// False when nothing more could be read.
bool StoredFileReader::Fill() {
    if (atEnd_)
        return false;
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (end_ == buffer_.size())
        buffer_.resize(buffer_.size() * 2);
    const size_t n = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
    if (n == 0) {
        if (std::ferror(file_))
            throw platform::InOutError(errno != 0 ? errno : EIO, path_);
        atEnd_ = true;
        return false;
    }
    end_ += n;
    return true;
}

bool StoredFileReader::ReadLine(std::string_view& line) {
    size_t searched = begin_;
    const char* newline = nullptr;
    for (;;) {
        newline =
            static_cast<const char*>(std::memchr(buffer_.data() + searched, '\n', end_ - searched));
        if (newline != nullptr)
            break;
        const size_t scanned = end_ - begin_;
        if (!Fill()) {
            if (begin_ == end_)
                return false;
            break; // the last line has no line end
        }
        searched = begin_ + scanned;
    }
    const char* start = buffer_.data() + begin_;
    const size_t length = newline != nullptr ? static_cast<size_t>(newline - start) : end_ - begin_;
    begin_ += length + (newline != nullptr ? 1 : 0);
    // The CR of a CR LF end is the common case: cut off without a copy.
    size_t kept = length;
    if (kept > 0 && start[kept - 1] == '\r')
        --kept;
    line = std::string_view(start, kept);
    if (std::memchr(start, '\r', kept) != nullptr) {
        withoutCr_.assign(start, kept);
        withoutCr_.erase(std::remove(withoutCr_.begin(), withoutCr_.end(), '\r'), withoutCr_.end());
        line = withoutCr_;
    }
    return true;
}
