#include "platform/TextFile.h"

#include "platform/DiskSync.h"
#include "platform/InOutError.h"
#include "platform/Paths.h"
#include "platform/ScratchFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kEndOfFileMark = 26;

[[noreturn]] void Fail(int code, const std::string& path) {
    throw InOutError(code, path);
}

} // namespace

TextReader::TextReader(const std::string& path, bool denyWrite, EndMark endMark)
    : path_(path), honourEndMark_(endMark == EndMark::Honoured) {
    const int fd = OpenFileByName(path, O_RDONLY);
    int code = 0;
    // A shared lock admits other readers; TextWriter's exclusive lock then fails.
    if (denyWrite && flock(fd, LOCK_SH | LOCK_NB) != 0)
        code = errno == EWOULDBLOCK ? kSharingViolation : errno;
    if (code == 0 && (file_ = fdopen(fd, "rb")) == nullptr)
        code = errno;
    if (code != 0) {
        ::close(fd);
        Fail(code, path);
    }
    if (denyWrite)
        lockFd_ = fd;
}

TextReader::~TextReader() {
    Close();
}

bool TextReader::Eof() {
    // The fetched line waits in ahead_ until ReadLine takes it, so repeated calls read no further.
    // A read error surfaces here as an exception, not as end of file.
    if (!ahead_) {
        std::string line;
        if (!Fetch(line))
            return true;
        ahead_ = std::move(line);
    }
    return false;
}

bool TextReader::ReadLine(std::string& line) {
    if (ahead_) {
        line = std::move(*ahead_);
        ahead_.reset();
        return true;
    }
    return Fetch(line);
}

bool TextReader::Fetch(std::string& line) {
    line.clear();
    if (file_ == nullptr)
        Fail(EBADF, path_);
    // Bytes may still follow an end mark; without this flag the next call would read on behind it.
    if (ended_)
        return false;
    char* buffer = nullptr;
    size_t capacity = 0;
    // Cleared so that an old errno is not reported for this read; if none is set, EIO stands in.
    errno = 0;
    const ssize_t n = getline(&buffer, &capacity, file_);
    // getline may have allocated the buffer even when it returns no line, so it is freed on this
    // path too.
    if (n < 0) {
        std::free(buffer);
        if (std::ferror(file_))
            Fail(errno != 0 ? errno : EIO, path_);
        ended_ = true;
        return false;
    }
    size_t length = static_cast<size_t>(n);
    // A successful getline returns at least one byte, so the index is valid. The length comes from
    // n, so zero bytes inside a line are kept.
    if (buffer[length - 1] == '\n')
        --length;
    line.assign(buffer, length);
    std::free(buffer);
    // The CR of a CR LF end and any lone CR are not part of the text. The end mark counts at the
    // start of the text, so that a line read here and written back reads the same again.
    line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
    // The bytes CR, 26, "abc" end the file here and "abc" is dropped, while "a" followed by byte
    // 26 is ordinary text.
    if (honourEndMark_ && !line.empty() && line[0] == kEndOfFileMark) {
        line.clear();
        ended_ = true;
        return false;
    }
    return true;
}

void TextReader::Close() {
    if (file_ == nullptr)
        return;
    // Closing the descriptor releases the lock.
    std::fclose(file_);
    file_ = nullptr;
    lockFd_ = -1;
}

TextWriter::TextWriter(const std::string& path, Mode mode, FileAccess access) : path_(path) {
    const int flags = O_WRONLY | O_CREAT | (mode == Mode::Append ? O_APPEND : 0) |
                      (mode == Mode::CreateNew ? O_EXCL : 0);
    // Not truncated on open: a file held by a reader that admits no writers must stay whole.
    const int fd = OpenFileByName(path, flags, access);
    int code = 0;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        code = errno == EWOULDBLOCK ? kSharingViolation : errno;
    else if (mode == Mode::Create && ftruncate(fd, 0) != 0)
        code = errno;
    if (code == 0) {
        file_ = fdopen(fd, mode == Mode::Append ? "ab" : "wb");
        if (file_ == nullptr)
            code = errno;
    }
    if (code != 0) {
        ::close(fd);
        Fail(code, path);
    }
}

TextWriter::~TextWriter() {
    // A failure of the last buffered write is lost here, since a destructor must not throw; call
    // Close first to learn of it.
    if (file_ != nullptr)
        std::fclose(file_);
}

void TextWriter::Write(const std::string& text) {
    if (file_ == nullptr)
        Fail(EBADF, path_);
    errno = 0;
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file_) != text.size())
        Fail(errno != 0 ? errno : EIO, path_);
}

void TextWriter::WriteLine(const std::string& text) {
    Write(text);
    Write("\r\n");
}

void TextWriter::Flush() {
    if (file_ == nullptr)
        Fail(EBADF, path_);
    if (std::fflush(file_) != 0)
        Fail(errno, path_);
}

// fsync does not see bytes still in the stdio buffer, so Flush must come first. Flush also rejects
// a closed writer before fileno is reached.
void TextWriter::Sync() {
    Flush();
    if (fsync(fileno(file_)) != 0)
        Fail(errno, path_);
}

void TextWriter::Close() {
    if (file_ == nullptr)
        return;
    std::FILE* file = file_;
    // Cleared before fclose, because the stream is gone even if closing fails and the destructor
    // must not close it again.
    file_ = nullptr;
    if (std::fclose(file) != 0)
        Fail(errno, path_);
}

ReplacingTextWriter::ReplacingTextWriter(const std::string& path) : path_(path) {
    const int code = CreateScratchBeside(
        path,
        [this](const std::string& scratch) {
            // The callback gives CreateScratchBeside 0 or an error code instead of an exception. A
            // final failure is reported under the name the caller asked for.
            try {
                scratch_ = std::make_unique<TextWriter>(scratch, TextWriter::Mode::CreateNew);
                return 0;
            } catch (const InOutError& error) {
                return error.code();
            }
        },
        scratchPath_);
    if (code != 0)
        Fail(code, path_);
}

ReplacingTextWriter::~ReplacingTextWriter() {
    if (committed_)
        return;
    scratch_.reset();
    ::unlink(paths::FromAnsi(scratchPath_).c_str());
}

void ReplacingTextWriter::Flush() {
    try {
        scratch_->Flush();
    } catch (const InOutError& error) {
        Fail(error.code(), path_);
    }
}

void ReplacingTextWriter::Commit() {
    try {
        scratch_->Sync();
        scratch_->Close();
    } catch (const InOutError& error) {
        Fail(error.code(), path_);
    }
    if (std::rename(paths::FromAnsi(scratchPath_).c_str(), paths::FromAnsi(path_).c_str()) != 0)
        Fail(errno, path_);
    committed_ = true;
    // What the new file stands for (a temp file marked as stored, a deleted original) may go once
    // this returns: until its directory is on the disk, a crash could bring back the old state.
    if (const int code = SyncDirectoryOf(paths::FromAnsi(path_)); code != 0)
        Fail(code, path_);
}

} // namespace platform
