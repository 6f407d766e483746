#include "conversion/FileReplacement.h"

#include "platform/InOutError.h"
#include "platform/Paths.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace paths = platform::paths;

namespace {

// The scratch name beside `target`, created so that it cannot be anybody else's file.
std::string CreateScratch(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    std::string dir = paths::DirectoryPart(target);
    if (dir.empty())
        dir = ".";
    struct stat st {};
    const bool replacesFile = stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string scratch =
            paths::Join(dir, "." + paths::FileNamePart(target) + "." + std::to_string(getpid()) +
                                 "." + std::to_string(counter++) + ".tmp");
        const int fd = ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            throw platform::InOutError(errno, target);
        }
        // The new version keeps the permissions of the file it replaces.
        if (replacesFile)
            (void)fchmod(fd, st.st_mode & 07777);
        ::close(fd);
        return scratch;
    }
    throw platform::InOutError(EEXIST, target);
}

} // namespace

FileReplacement::FileReplacement(std::string target) : target_(std::move(target)) {
    scratch_ = CreateScratch(target_);
    try {
        out_ = std::make_unique<platform::TextWriter>(scratch_, platform::TextWriter::Mode::Create);
    } catch (const platform::InOutError& error) {
        ::unlink(scratch_.c_str());
        throw platform::InOutError(error.code(), target_);
    }
}

FileReplacement::~FileReplacement() {
    out_.reset();
    if (!committed_)
        ::unlink(scratch_.c_str());
}

void FileReplacement::Write(const std::string& text) {
    try {
        out_->Write(text);
    } catch (const platform::InOutError& error) {
        throw platform::InOutError(error.code(), target_);
    }
}

void FileReplacement::WriteLine(const std::string& text) {
    try {
        out_->Write(text);
        out_->Write("\r\n");
    } catch (const platform::InOutError& error) {
        throw platform::InOutError(error.code(), target_);
    }
}

void FileReplacement::Commit() {
    int code = 0;
    try {
        out_->Close();
    } catch (const platform::InOutError& error) {
        code = error.code();
    }
    // On the disk before it takes the old file's place: a crash then leaves one or the other.
    if (code == 0) {
        const int fd = ::open(scratch_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || fsync(fd) != 0)
            code = errno;
        if (fd >= 0)
            ::close(fd);
    }
    if (code == 0 && std::rename(scratch_.c_str(), target_.c_str()) != 0)
        code = errno;
    if (code != 0) {
        ::unlink(scratch_.c_str());
        throw platform::InOutError(code, target_);
    }
    committed_ = true;
}
